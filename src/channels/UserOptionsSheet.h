#pragma once

#include <QFrame>
#include <QString>

class ScreenHost;
class HistoryDeletion;
class QPushButton;
class QVBoxLayout;

// The bottom sheet of actions on another nick.
class UserOptionsSheet final : public QFrame
{
    Q_OBJECT
public:
    UserOptionsSheet(ScreenHost &screen, const QString &nick, bool robot, const QString &robotIcon,
                     QWidget *parent = nullptr);
    QString nick() const { return m_nick; }
    // The rows' titles, top to bottom (the interaction group's children included).
    QStringList rowTitles() const;
    QPushButton *row(const QString &title) const;
    QWidget *moderationSlot() const { return m_moderation; }

private:
    QPushButton *addRow(QVBoxLayout *layout, const QString &icon, const QString &title, const QString &subtitle,
                        std::function<void()> action, const QColor &tint);
    void closeThen(std::function<void()> action);
    ScreenHost &m_screen;
    QString m_nick;
    QWidget *m_moderation = nullptr;
    QList<QPushButton *> m_rows;
};

// Own nick: the own profile sheet; else the options sheet in the screen's overlay.
void showUserOptionsSheet(ScreenHost &screen, QWidget *context, const QString &nick);
// Row "Mensaje privado": the record of the lower-cased nick (made once) becomes the conversation.
void openPrivateConversation(ScreenHost &screen, const QString &nick);
// Row "Whois"; false when the nick is a robot (nothing sent).
bool whoisFromSheet(ScreenHost &screen, const QString &nick);
// The deletions of the sheet and the header, one per screen.
HistoryDeletion &conversationHistoryDeletion(ScreenHost &screen);
// The moderation gate of the sheet.
bool sheetModerationAllowed(ScreenHost &screen);
