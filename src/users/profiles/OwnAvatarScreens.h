#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

#include <functional>
#include <optional>

class AppContainer;
class ScreenHost;
class QLabel;
class QWidget;
struct AppTheme;

// A 56 × 56 picture of the stored value (data address or proxy address).
QLabel *avatarPreviewImage(AppContainer &container, const QString &value, const AppTheme &theme, QWidget *parent);
// "Quitar Avatar": the answer, none when dismissed.
void removeAvatarConfirmDialog(QWidget *parent, std::function<void(std::optional<bool>)> answer);
// A picked picture at most 512 px a side, as JPEG quality 90; empty when cancelled.
QByteArray pickAvatarPhoto(QWidget *parent);
void openAvatarGeneratorPage(AppContainer &container, const QString &nick, QWidget *where = nullptr);
// The own sheet's rows.
void uploadProfilePhoto(ScreenHost &screen, const QString &nick);
void removeAvatarWithConfirm(ScreenHost &screen, const QString &nick);

// The hub section "Avatares y Estado".
QWidget *avatarsAndStatusSection(AppContainer &container, QWidget *from);

// "Usar como avatar": the preview and "Usar este GIF".
class UseAsAvatarDialog final : public QDialog
{
    Q_OBJECT
public:
    UseAsAvatarDialog(AppContainer &container, const QByteArray &gif, const QString &fileName, QWidget *parent = nullptr);

Q_SIGNALS:
    void useThis();
};
