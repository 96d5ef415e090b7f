#pragma once

#include "core/Log.h"
#include "core/Preferences.h"
#include "core/StateNotifier.h"
#include "settings/RecordLoadOnce.h"

#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

class AppContainer;

namespace SmallPreferenceKeys {
inline const QString simpleMode = QStringLiteral("simple_mode_enabled");
inline const QString reduceMotion = QStringLiteral("reduce_motion");
inline const QString chatFontSize = QStringLiteral("chat_font_size");
inline const QString quickReplies = QStringLiteral("quick_replies");
inline const QString defaultAwayMessage = QStringLiteral("default_away_message");
inline const QString useNoticeForPrivate = QStringLiteral("use_notice_for_private");
inline const QString sendDelaySeconds = QStringLiteral("message_send_delay_seconds");
inline const QString sendDelayMigrated = QStringLiteral("message_send_delay_migrated_v5050");
inline const QString ignoreAllPrivates = QStringLiteral("ignore_all_privates");
} // namespace SmallPreferenceKeys

// What the IRC session takes from the settings: the away text used by an
// AWAY without a message, and the ignore-all-privates flag. The container's
// default (settings/SessionSettings) hands both to IRCService
// (the away text as its default away message). Tests place a recording fake
// under "sessionSettingsSink".
class SessionSettingsSink
{
public:
    virtual ~SessionSettingsSink() = default;
    virtual void setStoredAwayText(const std::optional<QString> &text) { m_awayText = text; }
    virtual void setIgnoreAllPrivates(bool on) { m_ignoreAllPrivates = on; }
    const std::optional<QString> &storedAwayText() const { return m_awayText; }
    bool ignoreAllPrivates() const { return m_ignoreAllPrivates; }

private:
    std::optional<QString> m_awayText;
    bool m_ignoreAllPrivates = false;
};


// One preference key behind one published value. Creation publishes the
// initial value and the derived class starts the load; a setter publishes
// first and writes behind, once the store is open. Store failures leave the
// published value as it is.
template <typename T>
class PreferenceValueNotifier : public StateNotifier<T>
{
public:
    // Loaded value (the key's default when absent); may write (migrations).
    using Reader = std::function<T(Preferences &)>;
    using Writer = std::function<void(Preferences &, const T &)>;

    PreferenceValueNotifier(Preferences &prefs, T initial, Reader reader, Writer writer, QObject *parent = nullptr)
        : StateNotifier<T>(std::move(initial), parent)
        , m_prefs(prefs)
        , m_reader(std::move(reader))
        , m_writer(std::move(writer))
        , m_load(new RecordLoadOnce([this] { return load(); }, this))
    {
    }

    bool isLoaded() const { return m_load->isDone(); }
    // Awaits the one load (starting it when needed).
    QCoro::Task<> ensureLoaded() { co_await m_load->wait(); }

protected:
    // Derived constructors call this last, so that onLoaded() is theirs.
    void startLoad() { m_load->start(); }

    // Publishes `value` now and writes it once the store is open.
    void publishAndWrite(T value)
    {
        m_setSinceCreation = true;
        this->setState(std::move(value));
        writeBehind();
    }

    // Called with the loaded value after it is published.
    virtual void onLoaded(const T &) {}
    // Called when a write could not reach the store.
    virtual void onWriteFailed() {}

    Preferences &m_prefs;

private:
    QCoro::Task<bool> load()
    {
        QPointer<NotifierBase> self(this);
        const bool ok = co_await m_prefs.ensureLoaded();
        if (!self || !ok)
            co_return false;
        // A value the user set while the store was opening wins over the
        // stored one.
        if (!m_setSinceCreation) {
            T value = m_reader(m_prefs);
            this->setState(value);
            onLoaded(value);
        }
        co_return true;
    }

    QCoro::Task<> writeBehind()
    {
        QPointer<NotifierBase> self(this);
        const bool ok = co_await m_prefs.ensureLoaded();
        if (!self)
            co_return;
        if (!ok) {
            onWriteFailed();
            co_return;
        }
        m_writer(m_prefs, this->state());
    }

    Reader m_reader;
    Writer m_writer;
    RecordLoadOnce *m_load;
    bool m_setSinceCreation = false;
};

class SimpleModeNotifier : public PreferenceValueNotifier<bool>
{
public:
    explicit SimpleModeNotifier(Preferences &prefs, QObject *parent = nullptr);
    void toggle();

protected:
    void onWriteFailed() override;
};

// The platform's disable-animations accessibility setting (the desktop's
// GTK "gtk-enable-animations"); false when nothing says so.
bool platformDisablesAnimations();

class ReduceMotionNotifier : public PreferenceValueNotifier<bool>
{
public:
    ReduceMotionNotifier(Preferences &prefs, bool platformDisablesAnimations, QObject *parent = nullptr);
    void set(bool on);
};

// Chat text size, 0..3.
class TextScaleLevelNotifier : public PreferenceValueNotifier<int>
{
public:
    static constexpr int kMinLevel = 0;
    static constexpr int kMaxLevel = 3;
    static constexpr int kDefaultLevel = 1;

    explicit TextScaleLevelNotifier(Preferences &prefs, QObject *parent = nullptr);
    // A level outside 0..3 is ignored.
    void set(int level);
};

// The message text factor of a level; levels outside 0..3 use the nearest.
double textScaleFactor(int level);

class QuickRepliesNotifier : public PreferenceValueNotifier<QStringList>
{
public:
    explicit QuickRepliesNotifier(Preferences &prefs, QObject *parent = nullptr);
    // Trims; an empty phrase is ignored. Duplicates are kept.
    void add(const QString &text);
    void removeAt(int index);
};

class DefaultAwayMessageNotifier : public PreferenceValueNotifier<std::optional<QString>>
{
public:
    DefaultAwayMessageNotifier(Preferences &prefs, SessionSettingsSink &session, QObject *parent = nullptr);
    // An empty text is none: the key is removed and the session keeps no text.
    void set(const std::optional<QString> &text);

protected:
    void onLoaded(const std::optional<QString> &value) override;

private:
    SessionSettingsSink &m_session;
};

class UseNoticeForPrivateNotifier : public PreferenceValueNotifier<bool>
{
public:
    explicit UseNoticeForPrivateNotifier(Preferences &prefs, QObject *parent = nullptr);
    void setUseNoticeForPrivate(bool on);
    void toggleUseNoticeForPrivate();
};

// Seconds a sent message waits before it goes out; no setter. A stored 10
// from older builds is reset to 0 once.
class SendDelayNotifier : public PreferenceValueNotifier<int>
{
public:
    explicit SendDelayNotifier(Preferences &prefs, QObject *parent = nullptr);
};

class IgnoreAllPrivatesNotifier : public PreferenceValueNotifier<bool>
{
public:
    IgnoreAllPrivatesNotifier(Preferences &prefs, SessionSettingsSink &session, QObject *parent = nullptr);
    // Publishes the inverted value, writes it and hands it to the session.
    void toggle();

protected:
    void onLoaded(const bool &value) override;

private:
    SessionSettingsSink &m_session;
};

SimpleModeNotifier &simpleModeProvider(AppContainer &container);
ReduceMotionNotifier &reduceMotionProvider(AppContainer &container);
TextScaleLevelNotifier &textScaleLevelProvider(AppContainer &container);
QuickRepliesNotifier &quickRepliesProvider(AppContainer &container);
UseNoticeForPrivateNotifier &useNoticeForPrivateProvider(AppContainer &container);
SendDelayNotifier &sendDelayProvider(AppContainer &container);

// The reduce-motion value, read once without watching; false without a
// container to read it from.
bool readBoolSettingSafely(AppContainer *container);
