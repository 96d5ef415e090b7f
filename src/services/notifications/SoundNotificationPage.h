#pragma once

#include <QWidget>

class AppContainer;
class HighlightWordsField;
class NotificationSettingsNotifier;
class QCheckBox;

// "Sonidos y Notificaciones": the switches of the notification record and
// the highlight words, each row acting on the notifier at once.
class SoundNotificationPage final : public QWidget
{
    Q_OBJECT
public:
    explicit SoundNotificationPage(NotificationSettingsNotifier &settings, QWidget *parent = nullptr);

    QCheckBox *doNotDisturbSwitch() const { return m_dnd; }
    QCheckBox *soundPrivatesSwitch() const { return m_privates; }
    QCheckBox *soundMentionsSwitch() const { return m_mentions; }
    QCheckBox *joinPartSwitch() const { return m_joinPart; }
    QCheckBox *connectionMusicSwitch() const { return m_music; }
    QCheckBox *systemNotificationsSwitch() const { return m_system; }
    HighlightWordsField *highlightWords() const { return m_words; }
    // The platform's notification permission: nothing to ask on the desktop.
    static bool requestNotificationPermission() { return false; }

private:
    void refresh();

    NotificationSettingsNotifier &m_settings;
    QCheckBox *m_dnd;
    QCheckBox *m_privates;
    QCheckBox *m_mentions;
    QCheckBox *m_joinPart;
    QCheckBox *m_music;
    QCheckBox *m_system;
    HighlightWordsField *m_words;
};

// The page for the settings hub's row "Sonidos y Notificaciones".
QWidget *buildSoundNotificationPage(AppContainer &container, QWidget *parent);
