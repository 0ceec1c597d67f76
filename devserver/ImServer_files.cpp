/*
 * Takes uploads in, keeps them on disk and hands them out by account. An upload passes admitFile
 * before its body is read and storeFile once the body is whole; both check the quota against the
 * stored unsent bytes plus m_uploads, the list of uploads under way. A kept file is first its
 * uploader's; shareAttachment opens it to the receivers of a message that names it, and serveFile
 * asks the store before answering. Files that stay unsent too long are removed hourly and at each
 * admission.
 */
#include "devserver/ImServer.h"

#include "devserver/FakeBackend.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTimer>
#include <QUuid>

#include <algorithm>

// Files of messages: stored on upload, served to the accounts they were sent to.

namespace {

const QString kFilesPath = QStringLiteral("/im/files");
constexpr int kLapseCheckMs = 60 * 60 * 1000;
constexpr QFileDevice::Permissions kOwnerOnly = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// Ids are the server's own: 32 hexadecimal digits, never a name a client chose.
bool isFileId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

// fileUrlOf recognises this service's files by this same string, so the urls given out and the
// check on messages must both be built from it.
QString ImServer::filesUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_backend->port()) + kFilesPath;
}

void ImServer::installFileRoutes(const QString &statePath)
{
    // The temporary folder belongs to m_memoryFiles and is deleted with it. A state file gets a
    // lasting folder beside it: "im.db" would keep its files in "im.db-files".
    if (statePath == QLatin1String(":memory:")) {
        m_memoryFiles = std::make_unique<QTemporaryDir>();
        m_filesDir = m_memoryFiles->path();
    } else {
        m_filesDir = statePath + QStringLiteral("-files");
    }
    QDir().mkpath(m_filesDir);
    // The execute permission lets the owner enter the folder and open files in it.
    QFile::setPermissions(m_filesDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    m_now = [] { return QDateTime::currentMSecsSinceEpoch(); };
    m_lapseTimer = new QTimer(this);
    connect(m_lapseTimer, &QTimer::timeout, this, &ImServer::removeLapsedFiles);
    m_lapseTimer->start(kLapseCheckMs);
    // The routes outlive this service when a test replaces it on the same back end.
    const QPointer<ImServer> self(this);
    FakeBackend::FileRoute upload;
    upload.folder = m_filesDir;
    upload.admit = [self](const RecordedRequest &request) {
        return self ? self->admitFile(request) : FakeReply::httpStatus(503);
    };
    upload.answer = [self](const RecordedRequest &request, QTemporaryFile &body) {
        return self ? self->storeFile(request, body) : FakeReply::httpStatus(503);
    };
    m_backend->routeFileBody("POST", kFilesPath, upload);
    // The slash is part of the prefix because serveFile skips one character past kFilesPath to
    // find the id.
    m_backend->routePrefix("GET", kFilesPath + QLatin1Char('/'),
                           [self](const RecordedRequest &request) {
                               return self ? self->serveFile(request) : FakeReply::httpStatus(503);
                           });
}

// Before a byte of the body is read.
FakeReply ImServer::admitFile(const RecordedRequest &request)
{
    const FakeAccount *account = m_backend->authorised(request);
    if (!account || account->accid.isEmpty())
        return FakeReply::httpStatus(401);
    // The quota is checked against the announced length, so an upload that announces none cannot
    // be admitted.
    if (request.header("content-length").isEmpty())
        return FakeReply::httpStatus(411);
    const qint64 announced = request.header("content-length").toLongLong();
    if (announced > kMaxFileBytes)
        return FakeReply::httpStatus(413);
    // Lapsed files go first, so they do not use up quota that this upload could have.
    removeLapsedFiles();
    // Uploads begun together from several tokens would each find the quota free.
    if (m_store.unsentFileBytes(account->accid) + bytesUnderway(account->accid) + announced >
        m_fileLimits.unsentQuota)
        return FakeReply::httpStatus(507);
    // Recorded at once, so the next admission counts it. With a quota of 200 MiB and 165 stored
    // unsent, a first upload of 20 passes at 185; a second begun before the first is kept comes to
    // 205 and gets 507.
    m_uploads.append({account->accid, announced, m_now()});
    return FakeReply::httpStatus(200);
}

qint64 ImServer::bytesUnderway(const QString &account)
{
    const qint64 since = m_now() - m_fileLimits.uploadMs;
    // Drops old entries of all accounts, not just the one asked about. With uploadMs at 30000 and
    // the clock at 100000, an entry admitted at 69999 goes and one at 70000 stays.
    m_uploads.removeIf([since](const Upload &upload) { return upload.admittedAt < since; });
    qint64 total = 0;
    for (const Upload &upload : std::as_const(m_uploads))
        total += upload.account == account ? upload.bytes : 0;
    return total;
}

FakeReply ImServer::storeFile(const RecordedRequest &request, QTemporaryFile &body)
{
    // The session may have ended while the body came.
    const FakeAccount *account = m_backend->authorised(request);
    if (!account || account->accid.isEmpty())
        return FakeReply::httpStatus(401);
    const qint64 size = body.size();
    // Its own share ends here. One that came after its time no longer has one, and the others
    // under way may have taken it.
    const auto own = std::find_if(m_uploads.begin(), m_uploads.end(), [&](const Upload &upload) {
        // Nothing else ties a body to its entry. Two uploads of one account with equal size are
        // interchangeable here, as either entry frees the same number of bytes.
        return upload.account == account->accid && upload.bytes == size;
    });
    if (own != m_uploads.end())
        m_uploads.erase(own);
    // The entry was erased above, so size is counted once and not also as under way.
    if (m_store.unsentFileBytes(account->accid) + bytesUnderway(account->accid) + size >
        m_fileLimits.unsentQuota)
        return FakeReply::httpStatus(507);
    QCryptographicHash md5(QCryptographicHash::Md5);
    // The digest reads from the current position, so the body is rewound first.
    if (!body.seek(0) || !md5.addData(&body))
        return FakeReply::httpStatus(500);
    // Id128 gives 32 hexadecimal digits without braces or dashes, the form isFileId accepts.
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    const QString path = m_filesDir + QLatin1Char('/') + id;
    // Otherwise the temporary file object would delete the kept file when it is destroyed. If the
    // rename fails, removal is switched on again so the body does not linger.
    body.setAutoRemove(false);
    if (!body.rename(path)) {
        body.setAutoRemove(true);
        return FakeReply::httpStatus(500);
    }
    QFile::setPermissions(path, kOwnerOnly);
    const QString hex = QString::fromLatin1(md5.result().toHex());
    // The row is committed before the answer gives out the url, so the uploader can name the file
    // in a message straight away.
    m_store.begin();
    m_store.addFile(id, account->accid, size, hex, m_now());
    m_store.commit();
    return FakeReply::json({{QStringLiteral("url"), filesUrl() + QLatin1Char('/') + id},
                            {QStringLiteral("size"), size},
                            {QStringLiteral("md5"), hex}});
}

void ImServer::removeLapsedFiles()
{
    const QStringList lapsed = m_store.unsentFilesBefore(m_now() - m_fileLimits.keepUnsentMs);
    if (lapsed.isEmpty())
        return;
    m_store.begin();
    for (const QString &id : lapsed) {
        // The result is not looked at: a file already gone from the folder still loses its row.
        QFile::remove(m_filesDir + QLatin1Char('/') + id);
        m_store.removeFile(id);
    }
    m_store.commit();
    qDebug() << "im: removed" << lapsed.size() << "uploads no message named";
}

FakeReply ImServer::serveFile(const RecordedRequest &request)
{
    const FakeAccount *account = m_backend->authorised(request);
    if (!account || account->accid.isEmpty())
        return FakeReply::httpStatus(401);
    // kFilesPath has 9 characters, so the id starts at index 10, after the slash.
    const QString id = request.path.mid(kFilesPath.size() + 1);
    // The id becomes part of a path below; anything holding a slash or a dot is turned away here.
    if (!isFileId(id))
        return FakeReply::httpStatus(404);
    // Asked before the disk is, so the 404 for a file that is gone reaches only accounts allowed
    // to read it.
    if (!m_store.mayReadFile(id, account->accid))
        return FakeReply::httpStatus(403);
    const QString path = m_filesDir + QLatin1Char('/') + id;
    if (!QFile::exists(path))
        return FakeReply::httpStatus(404);
    // Read as the client takes it, never whole.
    FakeReply reply;
    reply.bodyFile = path;
    reply.contentType = QByteArrayLiteral("application/octet-stream");
    return reply;
}

// The url of the message's attachment when it is one of this service's files, else empty.
QString ImServer::fileUrlOf(const QJsonObject &message) const
{
    // The attachment is JSON inside a string. If it is missing or does not parse, the object is
    // empty and so is the url, and the message counts as naming no file.
    const QJsonObject attach =
        QJsonDocument::fromJson(message.value(QLatin1String("msg_attach")).toString().toUtf8())
            .object();
    const QString url = attach.value(QLatin1String("url")).toString();
    return url.startsWith(filesUrl() + QLatin1Char('/')) ? url : QString();
}

// A message without a file of this service always passes. A url under this service's prefix whose
// rest is not an id is refused.
bool ImServer::mayPassOn(const QJsonObject &message, const QString &from) const
{
    const QString url = fileUrlOf(message);
    if (url.isEmpty())
        return true;
    const QString id = url.mid(filesUrl().size() + 1);
    return isFileId(id) && m_store.mayReadFile(id, from);
}

// Checks the sender again, so a file the sender may not read is neither marked nor opened to
// anyone. The file is marked sent even when there are no receivers. It opens no transaction of its
// own, unlike storeFile and removeLapsedFiles.
void ImServer::shareAttachment(const QJsonObject &message, const QStringList &receivers)
{
    const QString url = fileUrlOf(message);
    const QString from = message.value(QLatin1String("from_id")).toString();
    if (url.isEmpty() || !mayPassOn(message, from))
        return;
    const QString id = url.mid(filesUrl().size() + 1);
    m_store.markFileSent(id);
    for (const QString &receiver : receivers)
        m_store.allowFile(id, receiver);
}
