#pragma once

#include "core/FileWriter.h"
#include "core/StateNotifier.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;

enum class LocalProfileRole { user, ircop, banned };

// The client-side record of one nick.
struct LocalUserProfile {
    QString nick;
    LocalProfileRole role = LocalProfileRole::user;
    bool flagA = false;
    bool flagB = false;
    bool flagC = false;
    int score = 50;
    QDateTime createdAt;
    bool callRulesAccepted = false;
    int counter = 0;
    QStringList entries;
    std::optional<QString> gender;
    std::optional<int> age;
    QStringList interests;

    bool operator==(const LocalUserProfile &) const = default;

    static LocalUserProfile create(const QString &nick, LocalProfileRole role, const QDateTime &createdAt);
    // Given values replace, others stay; nothing can be cleared to none.
    LocalUserProfile copyWith(std::optional<bool> callRulesAccepted, std::optional<QString> gender = std::nullopt,
                              std::optional<int> age = std::nullopt,
                              std::optional<QStringList> interests = std::nullopt) const;
    QJsonObject toJson() const;
    static std::optional<LocalUserProfile> fromJson(const QJsonObject &json);
};

QString localProfileRoleName(LocalProfileRole role);

// The records, kept in "local_profiles.json" of the app data folder: written
// whole through a temporary file; an unreadable file is set aside as
// "local_profiles.json.unreadable" before anything overwrites it. The records
// in memory are the truth; a writer thread puts a copy of them on disk.
class LocalProfileDatabase final : public QObject
{
    Q_OBJECT
public:
    static inline const QString kFileName = QStringLiteral("local_profiles.json");
    explicit LocalProfileDatabase(QString filePath, QObject *parent = nullptr);
    static QString defaultFilePath();

    // Reads the file; false (with the reason in `lastError`) when it is unreadable.
    bool open();
    std::optional<LocalUserProfile> lookup(const QString &nick);
    // The record is current at once; the task says whether the file holds it.
    QCoro::Task<bool> save(const LocalUserProfile &record);
    // Waits at most `timeoutMs` for the writes asked so far (tests, quit).
    bool waitForWritten(int timeoutMs = 5000) { return m_writer.waitForAll(timeoutMs); }
    void close();
    QString filePath() const { return m_path; }
    QString lastError() const { return m_error; }

private:
    quint64 write();
    FileWriter m_writer{QStringLiteral("profiles")};
    QString m_path;
    QString m_error;
    bool m_opened = false;
    QHash<QString, LocalUserProfile> m_records; // by lower-cased nick
};

LocalProfileDatabase &localProfileDatabaseProvider(AppContainer &container);

// The own record, none until the chat screen loads it.
class OwnProfileNotifier final : public StateNotifier<std::optional<LocalUserProfile>>
{
    Q_OBJECT
public:
    using StateNotifier::StateNotifier;
};
OwnProfileNotifier &ownProfileProvider(AppContainer &container);

// Looks the session nick up (a fresh record, stored, when none) and publishes it.
std::optional<LocalUserProfile> loadOwnProfile(AppContainer &container, const QString &sessionNick, bool isIrcOperator);
// The own record with the call rules accepted, stored and published.
void acceptCallRules(AppContainer &container);
