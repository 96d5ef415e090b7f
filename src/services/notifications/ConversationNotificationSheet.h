#pragma once

#include <QFrame>
#include <QString>

#include <functional>

class AppContainer;
class ScreenHost;
class NotificationSettingsNotifier;
class QButtonGroup;
class QCheckBox;
class QComboBox;
class QRadioButton;
struct ConversationTools;

// "Notificaciones para <conversation>": do-not-disturb, the conversation's
// level, the two sound switches, the mention sound and a few tools. Every
// control shows the notifier's current value and follows its changes.
class ConversationNotificationSheet final : public QFrame
{
    Q_OBJECT
public:
    ConversationNotificationSheet(NotificationSettingsNotifier &settings, ConversationTools &tools,
                                  const QString &conversation, bool isPrivate, std::function<void()> close,
                                  QWidget *parent = nullptr);

    QCheckBox *doNotDisturbSwitch() const { return m_dnd; }
    QCheckBox *soundPrivatesSwitch() const { return m_privates; }
    QCheckBox *soundMentionsSwitch() const { return m_mentions; }
    QComboBox *mentionSoundChoice() const { return m_sound; }
    QRadioButton *levelButton(int index) const;

private:
    void refresh();

    NotificationSettingsNotifier &m_settings;
    QString m_conversation;
    std::function<void()> m_close;
    QCheckBox *m_dnd;
    QCheckBox *m_privates;
    QCheckBox *m_mentions;
    QComboBox *m_sound;
    QButtonGroup *m_levels;
};

// Opens the sheet for one conversation over the chat screen's window.
void showConversationNotificationDialog(ScreenHost &screen, const QString &conversation, bool isPrivate);
