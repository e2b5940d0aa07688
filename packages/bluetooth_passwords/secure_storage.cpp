#include "bluetooth_passwords/secure_storage.h"

#include "qr_utils/async.h"
#include "qr_utils/one_shot.h"

#include <qt6keychain/keychain.h>

#include <QPointer>

#include <chrono>
#include <cmath>

namespace {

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

// Starts the job and waits for its end. Returns the job's error (NoError on success).
// A store that does not answer in time (a hung daemon, a prompt the user has not answered
// yet) raises SecureStoragePending instead of leaving the caller waiting for ever. The job
// is not freed then: the store still holds it and calls it back when it ends, so it frees
// itself after that end and reports it through the pending error's outcome.
QCoro::Task<QKeychain::Error> runJob(QKeychain::Job *job)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    const std::chrono::milliseconds limit(
        std::max(1LL, std::llround(KeychainSecureStorage::answerLimitMs * delayScale())));
    // Listening before the start: a job that ends at once is not missed.
    QCoro::Task<bool> finished = waitForSignal(job, &QKeychain::Job::finished, limit);
    job->start();
    if (co_await std::move(finished))
        co_return job->error();
    OneShot<bool> outcome;
    QObject::connect(job, &QKeychain::Job::finished, job, [outcome](QKeychain::Job *ended) mutable {
        outcome.complete(ended->error() == QKeychain::NoError);
        ended->deleteLater();
    });
    throw SecureStoragePending(outcome);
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
