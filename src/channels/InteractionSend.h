#pragma once

// The interactions of the options sheet: the fixed table, the user's own
// actions and the line they send.

#include <QDialog>
#include <QList>
#include <QString>

#include <optional>

class AppContainer;
class ScreenHost;
class IRCService;
class NotificationSettingsNotifier;
class QLineEdit;
class QPushButton;

struct InteractionEntry {
    QString key;
    QString emoji;
    QString text;   // from the receiver's side
};
// The kiss, then the received-interaction table's entries in its order.
const QList<InteractionEntry> &interactionActionTable();

// Where an interaction for `nick` goes: the current channel, or the nick
// itself when the conversation is a private one; none without either.
std::optional<QString> interactionTarget(ScreenHost &screen, const QString &nick);
// Whether the action was handed to the service.
bool sendInteractionAction(IRCService &irc, const QString &target, const QString &emoji, const QString &nick);
void addCustomUserAction(NotificationSettingsNotifier &settings, const QString &emoji, const QString &label);

// "Acción Personalizada".
class CustomActionDialog final : public QDialog
{
    Q_OBJECT
public:
    CustomActionDialog(ScreenHost &screen, const QString &nick, QWidget *parent = nullptr);
    QLineEdit *emojiField() const { return m_emoji; }
    QLineEdit *labelField() const { return m_label; }
    QPushButton *saveButton() const { return m_save; }
    void saveAndSend();

private:
    ScreenHost &m_screen;
    QString m_nick;
    QLineEdit *m_emoji;
    QLineEdit *m_label;
    QPushButton *m_save;
};
CustomActionDialog *showCustomActionDialog(ScreenHost &screen, QWidget *context, const QString &nick);
