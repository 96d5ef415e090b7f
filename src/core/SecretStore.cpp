#include "core/SecretStore.h"

#include "core/AppContainer.h"
#include "core/Log.h"

#include <QPointer>

#include <QCoro/QCoroSignal>

#include <qt6keychain/keychain.h>

namespace {
const QString kTag = QStringLiteral("SecretStore");

template <typename JobT>
QCoro::Task<bool> runJob(JobT *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    job->start();
    co_await qCoro(job, &QKeychain::Job::finished);
    co_return job->error() == QKeychain::NoError;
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
    const bool ok = co_await runJob(job.get());
    if (!self)
        co_return SecretWriteResult{false, sessionOnlyMessage()};
    if (ok) {
        co_await m_session.remove(key);
        co_return SecretWriteResult{true, {}};
    }
    Log::warn(kTag, QStringLiteral("El llavero del sistema no respondió (%1); el secreto \"%2\" queda solo en memoria.")
                        .arg(job->errorString(), key));
    // The next run must not find the old secret in silence: it goes, or the user hears it stays.
    QString error;
    const bool oldGone = co_await removeStored(key, &error);
    if (!self)
        co_return SecretWriteResult{false, sessionOnlyMessage()};
    SecretWriteResult result = co_await m_session.write(key, secret);
    if (!oldGone)
        result.message += u' ' + oldSecretKeptMessage();
    co_return result;
}

QCoro::Task<bool> KeychainSecretStore::removeStored(QString key, QString *error)
{
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(m_service);
    job->setKey(key);
    const bool ok = co_await runJob(job.get());
    if (ok || job->error() == QKeychain::EntryNotFound)
        co_return true;
    if (error)
        *error = job->errorString();
    co_return false;
}

QCoro::Task<std::optional<QString>> KeychainSecretStore::read(QString key)
{
    QPointer<KeychainSecretStore> self(this);
    if (m_session.contains(key))
        co_return co_await m_session.read(key);
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(m_service);
    job->setKey(key);
    const bool ok = co_await runJob(job.get());
    if (!self || !ok) {
        if (job->error() != QKeychain::EntryNotFound && job->error() != QKeychain::NoError)
            Log::warn(kTag, QStringLiteral("No se pudo leer \"%1\" del llavero: %2").arg(key, job->errorString()));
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
