/*
 * Stores secrets in the system keyring through QtKeychain jobs run as coroutines, with m_session
 * as the in-memory fallback. A write the keyring refuses lands in m_session, and reads look there
 * first, so the newer value hides an older one still in the keyring. A later successful write or a
 * removal clears the memory copy. Write and read hold a QPointer to the store, since it can be
 * destroyed while they are suspended.
 */
#include "core/SecretStore.h"

#include "core/AppContainer.h"
#include "core/Log.h"

#include <QPointer>

#include <chrono>
#include <memory>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace {
const QString kTag = QStringLiteral("SecretStore");

// A keyring that never answers must not hold the login: after this long the
// job is given up (`job` becomes null) and frees itself if it ever finishes.
constexpr std::chrono::milliseconds kKeyringTimeout{10'000};

template <typename JobT>
QCoro::Task<bool> runJob(std::unique_ptr<JobT> &job)
{
    // The unique_ptr owns the job and its error or text is read after it finishes, so it must not
    // delete itself first.
    job->setAutoDelete(false);
    // Without this refusal QtKeychain could fall back to plain-text storage when no keyring is
    // available.
    job->setInsecureFallback(false);
    JobT *raw = job.get();
    raw->start();
    const auto finished = co_await qCoro(static_cast<QKeychain::Job *>(raw), &QKeychain::Job::finished, kKeyringTimeout);
    if (!finished) {
        Log::warn(kTag, QStringLiteral("El llavero del sistema no responde: se deja de esperar"));
        raw->setAutoDelete(true);
        // Gives up ownership without deleting a job that is still running. Callers must check
        // `job` for null before they read its error.
        job.release();
        co_return false;
    }
    co_return raw->error() == QKeychain::NoError;
}

QString errorOf(const QKeychain::Job *job)
{
    return job ? job->errorString() : QStringLiteral("sin respuesta");
}
} // namespace

QString SecretStore::sessionOnlyMessage()
{
    return QStringLiteral("No se pudo guardar en el llavero del sistema: se recordará solo mientras la aplicación siga abierta.");
}

QString SecretStore::oldSecretKeptMessage()
{
    return QStringLiteral("La contraseña guardada antes sigue en el llavero y se usará en el próximo inicio.");
}

QCoro::Task<SecretWriteResult> MemorySecretStore::write(QString key, QString secret)
{
    ++m_requests;
    m_values.insert(key, secret);
    // The session fallback is built with m_persisted false, so this message is what
    // KeychainSecretStore::write hands on to its caller.
    co_return SecretWriteResult{m_persisted, m_persisted ? QString() : sessionOnlyMessage()};
}

QCoro::Task<std::optional<QString>> MemorySecretStore::read(QString key)
{
    ++m_requests;
    const auto it = m_values.constFind(key);
    if (it == m_values.constEnd())
        co_return std::nullopt;
    co_return *it;
}

QCoro::Task<bool> MemorySecretStore::remove(QString key)
{
    ++m_requests;
    m_values.remove(key);
    co_return true;
}

KeychainSecretStore::KeychainSecretStore(QString service, QObject *parent) : SecretStore(parent), m_service(std::move(service)) {}

QCoro::Task<SecretWriteResult> KeychainSecretStore::write(QString key, QString secret)
{
    QPointer<KeychainSecretStore> self(this);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(m_service);
    job->setKey(key);
    job->setTextData(secret);
    const bool ok = co_await runJob(job);
    // m_session dies with the store, so nothing below may run once `self` is null.
    if (!self)
        co_return SecretWriteResult{false, sessionOnlyMessage()};
    if (ok) {
        // Reads prefer m_session, so a copy left from an earlier failed write would hide the
        // secret just stored.
        co_await m_session.remove(key);
        co_return SecretWriteResult{true, {}};
    }
    Log::warn(kTag, QStringLiteral("El llavero del sistema no respondió (%1); el secreto \"%2\" queda solo en memoria.")
                        .arg(errorOf(job.get()), key));
    // The next run must not find the old secret in silence: it goes, or the user hears it stays.
    QString error;
    const bool oldGone = co_await removeStored(key, &error);
    if (!self)
        co_return SecretWriteResult{false, sessionOnlyMessage()};
    SecretWriteResult result = co_await m_session.write(key, secret);
    // With "a" in the keyring and a refused write of "b", reads return "b" during this run, but
    // "a" comes back at the next start if it could not be deleted.
    if (!oldGone)
        result.message += u' ' + oldSecretKeptMessage();
    co_return result;
}

// `error` may be null and is set only on failure. It is written after a suspension, so it must
// outlive the await; both callers pass a local of their own coroutine.
QCoro::Task<bool> KeychainSecretStore::removeStored(QString key, QString *error)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    const bool ok = co_await runJob(job);
    // A missing entry counts as removed. A null job means the wait timed out, so the outcome is
    // unknown and reported as false.
    if (ok || (job && job->error() == QKeychain::EntryNotFound))
        co_return true;
    if (error)
        *error = errorOf(job.get());
    co_return false;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    QPointer<KeychainSecretStore> self(this);
    if (m_session.contains(key))
        co_return co_await m_session.read(key);
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    const bool ok = co_await runJob(job);
    if (!self || !ok) {
        // A key that was never stored is an ordinary answer and is not logged; a time-out or any
        // other keyring error is.
        if (!job || (job->error() != QKeychain::EntryNotFound && job->error() != QKeychain::NoError))
            Log::warn(kTag, QStringLiteral("No se pudo leer \"%1\" del llavero: %2").arg(key, errorOf(job.get())));
        co_return std::nullopt;
    }
    co_return job->textData();
}

QCoro::Task<bool> KeychainSecretStore::remove(QString key)
{
    co_await m_session.remove(key);
    QString error;
    const bool gone = co_await removeStored(key, &error);
    if (!gone)
        Log::warn(kTag, QStringLiteral("No se pudo borrar \"%1\" del llavero: %2").arg(key, error));
    co_return gone;
}

SecretStore &secretStoreProvider(AppContainer &container)
{
    return container.provide<SecretStore>("secretStore", [] { return std::make_unique<KeychainSecretStore>(); });
}
