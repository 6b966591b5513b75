#pragma once

#include "platform/KeyVault.h"

#include <functional>

namespace QKeychain {
class Job;
}

// The desktop's Secret Service (GNOME Keyring, KWallet) through QtKeychain, which loads libsecret
// at run time. Each call waits for its answer, processing events through the wait given (the
// program's event pump), at most the time-out: a keyring that does not answer counts as none.
class SecretServiceVault : public KeyVault {
public:
    using Wait = std::function<bool(const std::function<bool()>& done, qint64 timeoutMs)>;

    // service: the name the entries are filed under. Without a wait, a local event loop waits.
    explicit SecretServiceVault(QString service, Wait wait = {}, qint64 timeoutMs = 10'000);

    Status read(const QString& name, QByteArray* key, QString* error) override;
    bool write(const QString& name, const QByteArray& key, QString* error) override;
    bool remove(const QString& name, QString* error) override;

private:
    bool waitFor(const bool& done);
    // Starts a write or delete job and waits for its answer; whether it succeeded.
    bool run(QKeychain::Job* job, bool notFoundIsDone, QString* error);

    QString service_;
    Wait wait_;
    qint64 timeoutMs_;
};
