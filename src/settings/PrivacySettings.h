#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

class AppContainer;
class Preferences;

// Asked by the conversation store before it writes history files.
class HistoryWriteGate
{
public:
    virtual ~HistoryWriteGate() = default;
    virtual bool historyWritesAllowed() const = 0;
};

// Asked by the composer's typing sender before it sends a typing notice.
class TypingSendGate
{
public:
    virtual ~TypingSendGate() = default;
    virtual bool typingNotificationsAllowed() const = 0;
};

namespace PrivacyKeys {
inline const QString incognito = QStringLiteral("privacy_incognito");
inline const QString hidePresence = QStringLiteral("privacy_hide_presence");
inline const QString hideTyping = QStringLiteral("privacy_hide_typing");
inline const QString allowWhois = QStringLiteral("privacy_allow_whois");
inline const QString saveHistory = QStringLiteral("privacy_save_history");
inline const QString blockedUsers = QStringLiteral("privacy_blocked_users");
inline const QString allowedUsers = QStringLiteral("privacy_allowed_users");
} // namespace PrivacyKeys

// The user's privacy choices: one app-wide instance changed in place. While
// incognito is on, history saving is off.
class PrivacySettings : public QObject, public HistoryWriteGate, public TypingSendGate
{
    Q_OBJECT
public:
    explicit PrivacySettings(Preferences &prefs, QObject *parent = nullptr);

    bool incognito() const { return m_incognito; }
    bool hidePresence() const { return m_hidePresence; }
    bool hideTyping() const { return m_hideTyping; }
    bool allowWhois() const { return m_allowWhois; }
    bool saveHistory() const { return m_saveHistory; }
    const QStringList &blockedUsers() const { return m_blockedUsers; }
    const QStringList &allowedUsers() const { return m_allowedUsers; }

    // Reads the seven keys; an absent key takes its default. False when the
    // store could not be opened (the values stay as they were).
    QCoro::Task<bool> load();

    QCoro::Task<> setIncognito(bool on);
    QCoro::Task<> setHidePresence(bool on);
    QCoro::Task<> setHideTyping(bool on);
    QCoro::Task<> setAllowWhois(bool on);
    // Does nothing while incognito is on.
    QCoro::Task<> setSaveHistory(bool on);
    // Nicks are trimmed and lower-cased; an empty nick is ignored.
    QCoro::Task<> addBlocked(const QString &nick);
    QCoro::Task<> removeBlocked(const QString &nick);
    QCoro::Task<> addAllowed(const QString &nick);
    QCoro::Task<> removeAllowed(const QString &nick);

    bool isBlocked(const QString &nick) const;

    // The form a nick takes in the lists.
    static QString normalizeNick(const QString &nick);

    bool historyWritesAllowed() const override { return m_saveHistory && !m_incognito; }
    bool typingNotificationsAllowed() const override { return !m_hideTyping; }

Q_SIGNALS:
    void changed();

private:
    // Writes `value` under `key` once the store is open.
    template <class T>
    QCoro::Task<> write(QString key, T value);
    QCoro::Task<> setSwitch(bool &field, const QString &key, bool on);
    QCoro::Task<> addTo(QStringList &list, const QString &key, const QString &nick);
    QCoro::Task<> removeFrom(QStringList &list, const QString &key, const QString &nick);

    Preferences &m_prefs;
    bool m_incognito = false;
    bool m_hidePresence = false;
    bool m_hideTyping = false;
    bool m_allowWhois = true;
    bool m_saveHistory = true;
    QStringList m_blockedUsers;
    QStringList m_allowedUsers;
};

PrivacySettings &privacySettingsProvider(AppContainer &container);
// The store and the typing sender reach the privacy switches through these.
HistoryWriteGate &historyWriteGateProvider(AppContainer &container);
TypingSendGate &typingSendGateProvider(AppContainer &container);

// Run by the chat screen at start; errors are ignored.
QCoro::Task<> loadPrivacySettingsAtStart(AppContainer &container);
