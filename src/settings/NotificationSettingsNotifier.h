#pragma once

#include "core/StateNotifier.h"
#include "settings/NotificationSettings.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <vector>

class AppContainer;
class Clock;
class ClockTimer;
class Preferences;
class RecordLoadOnce;

// Publishes the app-wide NotificationSettings. Every change publishes a copy
// at once and writes the store behind it.
class NotificationSettingsNotifier : public StateNotifier<NotificationSettings>
{
public:
    // Saves requested through saveSoon() wait this long for more changes.
    static constexpr qint64 kCoalesceMs = 400;

    NotificationSettingsNotifier(Preferences &prefs, Clock &clock, QObject *parent = nullptr);
    ~NotificationSettingsNotifier() override;

    // The one load (started at creation); awaits it.
    QCoro::Task<> ensureLoaded();
    bool isLoaded() const;

    // Writes every stored field but the levels and the read-only avatar
    // switch, in a fixed order; a field that is none removes its key.
    QCoro::Task<> save();
    QCoro::Task<> saveChannelLevels();

    void setMentionSound(MentionSound sound);
    void toggleSoundMentions();
    void toggleSoundPrivates();
    void toggleSystemNotifications();
    void toggleConnectionMusic();
    void toggleJoinPartSound();
    void setDoNotDisturb(bool on);
    void setConversationLevel(const QString &conversation, NotificationLevel level);

    // The other screens' changes: publish the copy, then save.
    void update(const NotificationSettings::Changes &changes);
    void setNickColor(OptionalColor color);
    void setTimestampColor(OptionalColor color);
    void setAge(OptionalInt age);
    void setBirthday(OptionalInt day, OptionalInt month, OptionalInt year);
    // Raises nickAuraRevision only when the aura really changes.
    void setNickAura(const QString &aura);
    // Adds the lower-cased nick when absent, removes it when present.
    void toggleMutedUser(const QString &nick);
    // Published at once; the save is coalesced (one per burst of typing).
    void setCustomHighlights(const QStringList &words);

    // Coalesced save: many calls within kCoalesceMs make one save.
    void saveSoon();
    // Writes a pending coalesced save now (the store must be open).
    void flushPendingSave();
    bool hasPendingSave() const;

private:
    using Mutation = std::function<void(NotificationSettings &)>;
    // Applies, publishes and, while the load is pending, remembers the change
    // so that the loaded record does not undo it.
    void change(const Mutation &mutation);
    void changeAndSave(const Mutation &mutation);
    void toggle(bool NotificationSettings::*field);
    QCoro::Task<bool> load();
    void writeAll(const NotificationSettings &s);

    Preferences &m_prefs;
    RecordLoadOnce *m_load;
    std::unique_ptr<ClockTimer> m_saveTimer;
    std::vector<Mutation> m_pendingMutations;
};

NotificationSettingsNotifier &notificationSettingsProvider(AppContainer &container);
