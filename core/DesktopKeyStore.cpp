/*
 * Stores, reads and deletes secrets through asynchronous QtKeychain jobs, which delete themselves
 * when finished. The calls return before the result is known: read() reports through its callback,
 * a failed write() only through the log, and remove() reports nothing.
 */
#include "core/DesktopKeyStore.h"

#include <qt6keychain/keychain.h>

#include <QDebug>

namespace {

// Stored entries are found under this name, so changing it would lose sight of the secrets already
// saved.
const QString kService = QStringLiteral("Nuvarin");

// Errors that mean the store itself cannot be used. A missing entry is not among them, so reading
// a key that was never saved logs nothing.
bool isUnavailable(QKeychain::Error error)
{
    return error == QKeychain::NoBackendAvailable || error == QKeychain::NotImplemented ||
           error == QKeychain::OtherError || error == QKeychain::AccessDenied;
}

void reportOnce(QKeychain::Job *job)
{
    static bool reported = false;
    if (reported || !isUnavailable(job->error()))
        return;
    reported = true;
    qDebug().noquote() << "[KeyStore] 系统密钥库不可用，不记住密码:" << job->errorString();
}

} // namespace

void DesktopKeyStore::write(const QString &key, const QString &secret)
{
    auto *job = new QKeychain::WritePasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(key);
    job->setTextData(secret);
    QObject::connect(job, &QKeychain::Job::finished, job, [job] { reportOnce(job); });
    job->start();
}

void DesktopKeyStore::read(const QString &key, ReadCallback done)
{
    auto *job = new QKeychain::ReadPasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(key);
    QObject::connect(job, &QKeychain::Job::finished, job, [job, done] {
        reportOnce(job);
        // The callback runs for success and failure alike; a failure of whatever kind gives false
        // and an empty text.
        if (job->error() == QKeychain::NoError)
            done(true, job->textData());
        else
            done(false, QString());
    });
    job->start();
}

void DesktopKeyStore::remove(const QString &key)
{
    auto *job = new QKeychain::DeletePasswordJob(kService);
    job->setAutoDelete(true);
    job->setKey(key);
    job->start();
}
