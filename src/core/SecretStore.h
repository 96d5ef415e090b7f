#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>

class AppContainer;

struct SecretWriteResult {
    // True when the platform's credential store keeps the secret across runs.
    bool persisted = false;
    // Spanish text for the user when it could not be persisted.
    QString message;
};

// Secrets the user types and the program keeps (nick-service password,
// bouncer credentials). Never written to a plain file: where the platform's
// store does not answer, a secret lives in memory for this run only.
class SecretStore : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    virtual QCoro::Task<SecretWriteResult> write(QString key, QString secret) = 0;
    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    // True when no copy is left anywhere (a key never stored counts as gone).
    virtual QCoro::Task<bool> remove(QString key) = 0;

    static QString sessionOnlyMessage();
    // Added when a failed write could not clear the copy saved before either.
    static QString oldSecretKeptMessage();
};

// In-memory store: tests, and the session-only fallback.
class MemorySecretStore final : public SecretStore
{
    Q_OBJECT
public:
    explicit MemorySecretStore(bool persisted = true, QObject *parent = nullptr)
        : SecretStore(parent), m_persisted(persisted)
    {
    }
    QCoro::Task<SecretWriteResult> write(QString key, QString secret) override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> remove(QString key) override;
    bool contains(const QString &key) const { return m_values.contains(key); }
    // Reads, writes and removals asked of this store so far.
    int requests() const { return m_requests; }

private:
    bool m_persisted;
    int m_requests = 0;
    QHash<QString, QString> m_values;
};

// The platform's credential store (Secret Service / KWallet) through
// qtkeychain, with the session-only fallback.
class KeychainSecretStore final : public SecretStore
{
    Q_OBJECT
public:
    explicit KeychainSecretStore(QString service = QStringLiteral("Tertulia"), QObject *parent = nullptr);
    QCoro::Task<SecretWriteResult> write(QString key, QString secret) override;
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<bool> remove(QString key) override;

private:
    // Deletes the keychain's copy; true when none is left.
    QCoro::Task<bool> removeStored(QString key, QString *error);

    QString m_service;
    MemorySecretStore m_session{false};
};

SecretStore &secretStoreProvider(AppContainer &container);
