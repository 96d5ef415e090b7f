/*
 * Keeps the privacy choices in memory and mirrors them to the preferences store. load() fills the
 * fields from the store; a setter changes its field first, emits changed(), then awaits write(),
 * so listeners see the new value before it is stored. Coroutines that touch members after an await
 * hold a QPointer to the object, because it may be destroyed while they are suspended. The gate
 * providers at the end wrap this same settings object, so history and typing checks read its
 * current switches.
 */
#include "settings/PrivacySettings.h"

#include "core/AppContainer.h"
#include "core/Preferences.h"

#include <QPointer>

namespace K = PrivacyKeys;

PrivacySettings::PrivacySettings(Preferences &prefs, QObject *parent) : QObject(parent), m_prefs(prefs) {}

// Lists and lookups share this form, so " Ana " and "ANA" both become "ana" and count as one nick.
QString PrivacySettings::normalizeNick(const QString &nick) { return nick.trimmed().toLower(); }

QCoro::Task<bool> PrivacySettings::load()
{
    QPointer<PrivacySettings> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return false;
    const Preferences &p = m_prefs;
    m_incognito = p.getBool(K::incognito, false);
    m_hidePresence = p.getBool(K::hidePresence, false);
    m_hideTyping = p.getBool(K::hideTyping, false);
    m_allowWhois = p.getBool(K::allowWhois, true);
    // A stored "history on" beside incognito (a hand edit) still writes none.
    m_saveHistory = p.getBool(K::saveHistory, true) && !m_incognito;
    // Normalizes stored nicks again and drops empties and repeats, keeping the first position:
    // "Bob", "bob", " " and "Al" load as "bob" and "al".
    const auto readNicks = [&p](const QString &key) {
        QStringList out;
        for (const QString &nick : p.getStringList(key)) {
            const QString n = normalizeNick(nick);
            if (!n.isEmpty() && !out.contains(n))
                out.append(n);
        }
        return out;
    };
    m_blockedUsers = readNicks(K::blockedUsers);
    m_allowedUsers = readNicks(K::allowedUsers);
    Q_EMIT changed();
    co_return true;
}

namespace {
void store(Preferences &p, const QString &key, bool value) { p.setBool(key, value); }
void store(Preferences &p, const QString &key, const QStringList &value) { p.setStringList(key, value); }
} // namespace

// Takes key and value by copy, since the coroutine may resume after the caller's arguments are
// gone. T picks the matching store() overload. If the store cannot be opened, nothing is written
// and the value in memory stays changed.
template <class T>
QCoro::Task<> PrivacySettings::write(QString key, T value)
{
    QPointer<PrivacySettings> self(this);
    const bool ok = co_await m_prefs.ensureLoaded();
    if (!self || !ok)
        co_return;
    store(m_prefs, key, value);
}

QCoro::Task<> PrivacySettings::setIncognito(bool on)
{
    QPointer<PrivacySettings> self(this);
    m_incognito = on;
    // Both flags change before changed() goes out, so no listener sees incognito and history
    // saving on together.
    if (on)
        m_saveHistory = false;
    Q_EMIT changed();
    co_await write(K::incognito, on);
    if (!self)
        co_return;
    // Writes the field, not the argument: switching incognito off does not switch history back on,
    // so on followed by off leaves false stored.
    co_await write(K::saveHistory, m_saveHistory);
}

// Not a coroutine: the field reference is used up before this returns, and only write(), which
// owns its copies, can be suspended.
QCoro::Task<> PrivacySettings::setSwitch(bool &field, const QString &key, bool on)
{
    field = on;
    Q_EMIT changed();
    return write(key, on);
}

QCoro::Task<> PrivacySettings::setHidePresence(bool on) { return setSwitch(m_hidePresence, K::hidePresence, on); }

QCoro::Task<> PrivacySettings::setHideTyping(bool on) { return setSwitch(m_hideTyping, K::hideTyping, on); }

QCoro::Task<> PrivacySettings::setAllowWhois(bool on) { return setSwitch(m_allowWhois, K::allowWhois, on); }

QCoro::Task<> PrivacySettings::setSaveHistory(bool on)
{
    if (m_incognito)
        co_return;
    m_saveHistory = on;
    Q_EMIT changed();
    co_await write(K::saveHistory, on);
}

QCoro::Task<> PrivacySettings::addTo(QStringList &list, const QString &key, const QString &nick)
{
    const QString n = normalizeNick(nick);
    if (n.isEmpty() || list.contains(n))
        co_return;
    list.append(n);
    Q_EMIT changed();
    co_await write(key, list);
}

QCoro::Task<> PrivacySettings::removeFrom(QStringList &list, const QString &key, const QString &nick)
{
    const QString n = normalizeNick(nick);
    // removeAll() returns the number of entries removed; zero means the nick was not listed, so
    // there is nothing to announce or write.
    if (!list.removeAll(n))
        co_return;
    Q_EMIT changed();
    co_await write(key, list);
}

QCoro::Task<> PrivacySettings::addBlocked(const QString &nick) { co_await addTo(m_blockedUsers, K::blockedUsers, nick); }
QCoro::Task<> PrivacySettings::removeBlocked(const QString &nick)
{
    co_await removeFrom(m_blockedUsers, K::blockedUsers, nick);
}
QCoro::Task<> PrivacySettings::addAllowed(const QString &nick) { co_await addTo(m_allowedUsers, K::allowedUsers, nick); }
QCoro::Task<> PrivacySettings::removeAllowed(const QString &nick)
{
    co_await removeFrom(m_allowedUsers, K::allowedUsers, nick);
}

// An exact match is enough because load() and addTo() put only normalized nicks in the list.
bool PrivacySettings::isBlocked(const QString &nick) const { return m_blockedUsers.contains(normalizeNick(nick)); }

PrivacySettings &privacySettingsProvider(AppContainer &container)
{
    return container.provide<PrivacySettings>(
        "privacySettings", [&container] { return std::make_unique<PrivacySettings>(preferencesProvider(container)); });
}

namespace {
// The gates live in the container under their own keys so a test can place a
// fake; by default they are the privacy settings themselves.
class HistoryGateAlias final : public HistoryWriteGate
{
public:
    explicit HistoryGateAlias(PrivacySettings &p) : m_p(p) {}
    // Asks the settings on each call instead of keeping a copy, so a changed switch counts from
    // the next question on.
    bool historyWritesAllowed() const override { return m_p.historyWritesAllowed(); }

private:
    PrivacySettings &m_p;
};

class TypingGateAlias final : public TypingSendGate
{
public:
    explicit TypingGateAlias(PrivacySettings &p) : m_p(p) {}
    bool typingNotificationsAllowed() const override { return m_p.typingNotificationsAllowed(); }

private:
    PrivacySettings &m_p;
};
} // namespace

HistoryWriteGate &historyWriteGateProvider(AppContainer &container)
{
    return container.provide<HistoryWriteGate>("historyWriteGate", [&container] {
        return std::make_unique<HistoryGateAlias>(privacySettingsProvider(container));
    });
}

TypingSendGate &typingSendGateProvider(AppContainer &container)
{
    return container.provide<TypingSendGate>("typingSendGate", [&container] {
        return std::make_unique<TypingGateAlias>(privacySettingsProvider(container));
    });
}

QCoro::Task<> loadPrivacySettingsAtStart(AppContainer &container)
{
    // The other start-up loader the chat screen awaits alongside has nothing
    // to do on this platform.
    co_await privacySettingsProvider(container).load();
}
