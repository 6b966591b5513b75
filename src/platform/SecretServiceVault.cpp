/*
 * Turns QtKeychain's asynchronous jobs into calls that return an answer. Each call connects a
 * job's finished signal to shared flags, starts it, and lets waitFor() process events until the
 * flag is set or the time is up. read() does this itself, as it returns data and tells a missing
 * entry from a failure; write() and remove() share run(). Other code of the program may run during
 * the wait.
 */
#include "platform/SecretServiceVault.h"

#include <QEventLoop>
#include <QTimer>
#include <qt6keychain/keychain.h>

SecretServiceVault::SecretServiceVault(QString service, Wait wait, qint64 timeoutMs)
    : service_(std::move(service)), wait_(std::move(wait)), timeoutMs_(timeoutMs) {}

// A reference, so that the change made by the job's callback is seen here; the caller's shared
// pointer keeps the flag alive meanwhile.
bool SecretServiceVault::waitFor(const bool& done) {
    if (done) return true;
    if (wait_) return wait_([&done] { return done; }, timeoutMs_);
    QEventLoop loop;
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done) loop.quit();
    });
    limit.start(int(timeoutMs_));
    // The loop knows the flag but not the job, so it looks every 10 ms; the other timer ends it at
    // the time-out.
    poll.start(10);
    loop.exec();
    return done;
}

KeyVault::Status SecretServiceVault::read(const QString& name, QByteArray* key, QString* error) {
    // The job is left to delete itself: a keyring answering after the time-out must find it.
    auto* job = new QKeychain::ReadPasswordJob(service_);
    job->setKey(name);
    job->setInsecureFallback(false);
    // Shared and captured by value, because an answer after the time-out arrives when this call's
    // locals are gone.
    auto done = std::make_shared<bool>(false);
    auto result =
        std::make_shared<std::pair<QKeychain::Error, QByteArray>>(QKeychain::OtherError, QByteArray());
    auto message = std::make_shared<QString>();
    QObject::connect(job, &QKeychain::Job::finished, [done, result, message](QKeychain::Job* j) {
        *result = {j->error(), static_cast<QKeychain::ReadPasswordJob*>(j)->binaryData()};
        *message = j->errorString();
        *done = true;
    });
    job->start();
    if (!waitFor(*done)) {
        if (error) *error = QStringLiteral("The keyring did not answer");
        return Status::Unavailable;
    }
    switch (result->first) {
    case QKeychain::NoError:
        *key = result->second;
        return Status::Found;
    case QKeychain::EntryNotFound:
        return Status::NotFound;
    default:
        if (error) *error = *message;
        return Status::Unavailable;
    }
}

bool SecretServiceVault::run(QKeychain::Job* job, bool notFoundIsDone, QString* error) {
    // The job is left to delete itself: a keyring answering after the time-out must find it.
    job->setInsecureFallback(false);
    auto done = std::make_shared<bool>(false);
    auto ok = std::make_shared<bool>(false);
    auto message = std::make_shared<QString>();
    // With notFoundIsDone, a missing entry counts as success: remove() wants it gone, and it is.
    QObject::connect(job, &QKeychain::Job::finished, [done, ok, message, notFoundIsDone](QKeychain::Job* j) {
        *ok = j->error() == QKeychain::NoError || (notFoundIsDone && j->error() == QKeychain::EntryNotFound);
        *message = j->errorString();
        *done = true;
    });
    job->start();
    // False here means no answer in time, not that the keyring did nothing: the job is still
    // running and may yet finish.
    if (!waitFor(*done)) {
        if (error) *error = QStringLiteral("The keyring did not answer");
        return false;
    }
    if (!*ok && error) *error = *message;
    return *ok;
}

bool SecretServiceVault::write(const QString& name, const QByteArray& key, QString* error) {
    auto* job = new QKeychain::WritePasswordJob(service_);
    job->setKey(name);
    job->setBinaryData(key);
    return run(job, false, error);
}

bool SecretServiceVault::remove(const QString& name, QString* error) {
    auto* job = new QKeychain::DeletePasswordJob(service_);
    job->setKey(name);
    return run(job, true, error);
}
