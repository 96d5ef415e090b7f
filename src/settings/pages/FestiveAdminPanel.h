#pragma once

#include "settings/ThemePalette.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;
class ClickableFrame;
class QPushButton;

// The nicks (lower case) that may set the network's festive theme.
struct FestiveAdminConfig {
    QStringList festiveAdminNicks = {QStringLiteral("parlavox"), QStringLiteral("ondina")};
};
FestiveAdminConfig &festiveAdminConfigProvider(AppContainer &container);

// True when `nick` (any case) is one of the administrators.
bool isFestiveAdmin(const FestiveAdminConfig &config, const std::optional<QString> &nick);
// Keeps festiveAdminAllowedProvider in step with the session's nick.
void installFestiveAdminAllowed(AppContainer &container);

// "🎉 Panel de administración": "Ninguno" and the seasonal themes.
class FestiveAdminDialog : public QDialog
{
    Q_OBJECT
public:
    FestiveAdminDialog(const AppTheme &palette, std::optional<QString> currentId, QWidget *parent = nullptr);
    // "Ninguno" first, then one per seasonal theme.
    const QList<ClickableFrame *> &options() const { return m_options; }
    // The option's id (none for "Ninguno").
    std::optional<QString> idAt(int index) const { return m_ids.value(index); }
    std::optional<QString> selectedId() const { return m_selected; }
    QString labelText(int index) const;
    int dotCount(int index) const;
    QPushButton *applyButton() const { return m_apply; }
    QPushButton *cancelButton() const { return m_cancel; }
    void choose(int index);

private:
    void restyle();
    AppTheme m_palette;
    std::optional<QString> m_current;
    std::optional<QString> m_selected;
    QList<std::optional<QString>> m_ids;
    QList<ClickableFrame *> m_options;
    QPushButton *m_apply;
    QPushButton *m_cancel;
};

// The flow from the chat screen's menu: the dialog, the SET line and up to
// 16 checks 250 ms apart for the server's echo. Ends silently when
// `chatScreen` is no longer shown.
QCoro::Task<> festiveAdminPanel(AppContainer &container, QWidget *chatScreen);

// "El servidor no aceptó el cambio".
QDialog *festiveThemeSaveFailedDialog(QWidget *parent);
