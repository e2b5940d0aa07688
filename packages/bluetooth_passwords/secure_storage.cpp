#include "bluetooth_passwords/secure_storage.h"

#include "qr_utils/one_shot.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

#include <chrono>

namespace {

// A Secret Service that does not answer (a hung daemon, a prompt nobody sees) ends the
// call after this time instead of leaving the caller waiting for ever.
constexpr std::chrono::seconds kJobLimit{30};

SecureStorageError::Kind kindOf(QKeychain::Error error)
{
    switch (error) {
    case QKeychain::NoBackendAvailable:
    case QKeychain::NotImplemented: return SecureStorageError::Kind::unavailable;
    case QKeychain::AccessDenied:
    case QKeychain::AccessDeniedByUser: return SecureStorageError::Kind::denied;
    default: return SecureStorageError::Kind::other;
    }
}

// Starts the job and waits for its end. Returns the job's error (NoError on success);
// raises SecureStorageError when the store gives no answer in time.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    QPointer<QKeychain::Job> guard(job);
    // Listening before the start: a job that ends at once is not missed.
    QCoro::Task<bool> finished = waitForSignal(job, &QKeychain::Job::finished, kJobLimit);
    job->start();
    const bool answered = co_await std::move(finished);
    if (!answered || !guard) {
        if (guard)
            guard->deleteLater();
        throw SecureStorageError(SecureStorageError::Kind::unavailable,
                                 QStringLiteral("The secure storage did not answer."));
    }
    co_return guard->error();
}

[[noreturn]] void raise(QKeychain::Job *job, QKeychain::Error error)
{
    const QString text = job->errorString();
    job->deleteLater();
    // Without any reachable Secret Service (no session bus, no daemon) QtKeychain reports
    // OtherError with the D-Bus reason; treat that like a missing backend.
    SecureStorageError::Kind kind = kindOf(error);
    if (kind == SecureStorageError::Kind::other
        && (text.contains(QLatin1String("org.freedesktop.secrets")) || text.contains(QLatin1String("Could not connect")) || text.contains(QLatin1String("ServiceUnknown"))
            || text.contains(QLatin1String("No such interface")) || text.contains(QLatin1String("not provided by any"))))
        kind = SecureStorageError::Kind::unavailable;
    throw SecureStorageError(kind, text.isEmpty() ? QStringLiteral("Secure storage error %1").arg(int(error)) : text);
}

} // namespace

KeychainSecureStorage::KeychainSecureStorage(QString service) : m_service(std::move(service)) {}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    auto *job = new QKeychain::ReadPasswordJob(m_service);
    job->setKey(key);
    const QKeychain::Error error = co_await runJob(job);
    if (error == QKeychain::EntryNotFound) {
        job->deleteLater();
        co_return std::nullopt;
    }
    if (error != QKeychain::NoError)
        raise(job, error);
    QString value = job->textData();
    job->deleteLater();
    co_return value;
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    auto *job = new QKeychain::WritePasswordJob(m_service);
    job->setKey(key);
    job->setTextData(value);
    const QKeychain::Error error = co_await runJob(job);
    if (error != QKeychain::NoError)
        raise(job, error);
    job->deleteLater();
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    auto *job = new QKeychain::DeletePasswordJob(m_service);
    job->setKey(key);
    const QKeychain::Error error = co_await runJob(job);
    if (error != QKeychain::NoError && error != QKeychain::EntryNotFound)
        raise(job, error);
    job->deleteLater();
}
