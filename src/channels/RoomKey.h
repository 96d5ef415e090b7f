#pragma once

// "Clave de <sala>": the key the session's record of the room holds, to
// pass on; "Copiar" puts exactly the key on the clipboard.

#include "settings/ThemePalette.h"

#include <QDialog>

#include <functional>
#include <optional>

class ScreenHost;
class IRCService;
class QLabel;
class QPushButton;

class RoomKeyDialog final : public QDialog
{
    Q_OBJECT
public:
    RoomKeyDialog(const QString &channel, const std::optional<QString> &key, const AppTheme &theme,
                  std::function<void(const QString &text, int ms)> snack, QWidget *parent = nullptr);
    QString titleText() const { return m_title; }
    QLabel *keyBox() const { return m_box; }
    QPushButton *copyButton() const { return m_copy; }
    QPushButton *closeButton() const { return m_close; }
    // copyRoomKeyToClipboard.
    void copyRoomKeyToClipboard();

private:
    QString m_title;
    std::optional<QString> m_key;
    std::function<void(const QString &, int)> m_snack;
    QLabel *m_box;
    QPushButton *m_copy = nullptr;
    QPushButton *m_close;
};

// The key of the record under the lower-cased channel, or none.
std::optional<QString> roomKeyOf(const IRCService &irc, const QString &channel);
RoomKeyDialog *showRoomKeyDialog(ScreenHost &screen, const QString &channel);
