#include "devserver/ImServer.h"

#include "devserver/FakeBackend.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QPointer>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QUuid>

// Files of messages: stored on upload, served to the accounts they were sent to.

namespace {

const QString kFilesPath = QStringLiteral("/im/files");

// Ids are the server's own: 32 hexadecimal digits, never a name a client chose.
bool isFileId(const QString &id)
{
    static const QRegularExpression pattern(QStringLiteral("^[0-9a-f]{32}$"));
    return pattern.match(id).hasMatch();
}

} // namespace

QString ImServer::filesUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_backend->port()) + kFilesPath;
}

void ImServer::installFileRoutes(const QString &statePath)
{
    if (statePath == QLatin1String(":memory:")) {
        m_memoryFiles = std::make_unique<QTemporaryDir>();
        m_filesDir = m_memoryFiles->path();
    } else {
        m_filesDir = statePath + QStringLiteral("-files");
    }
    QDir().mkpath(m_filesDir);
    QFile::setPermissions(m_filesDir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // The routes outlive this service when a test replaces it on the same back end.
    const QPointer<ImServer> self(this);
    m_backend->route("POST", kFilesPath, [self](const RecordedRequest &request) {
        return self ? self->storeFile(request) : FakeReply::httpStatus(503);
    });
    m_backend->routePrefix("GET", kFilesPath + QLatin1Char('/'),
                           [self](const RecordedRequest &request) {
                               return self ? self->serveFile(request) : FakeReply::httpStatus(503);
                           });
}

FakeReply ImServer::storeFile(const RecordedRequest &request)
{
    const FakeAccount *account = m_backend->authorised(request);
    if (!account || account->accid.isEmpty())
        return FakeReply::httpStatus(401);
    const qint64 announced = request.header("content-length").toLongLong();
    if (announced > kMaxFileBytes || request.body.size() > kMaxFileBytes)
        return FakeReply::httpStatus(413);
    const QString id = QUuid::createUuid().toString(QUuid::Id128);
    QSaveFile file(m_filesDir + QLatin1Char('/') + id);
    if (!file.open(QIODevice::WriteOnly) || file.write(request.body) != request.body.size() ||
        !file.commit())
        return FakeReply::httpStatus(500);
    const QString md5 = QString::fromLatin1(
        QCryptographicHash::hash(request.body, QCryptographicHash::Md5).toHex());
    m_store.begin();
    m_store.addFile(id, account->accid, request.body.size(), md5);
    m_store.commit();
    return FakeReply::json({{QStringLiteral("url"), filesUrl() + QLatin1Char('/') + id},
                            {QStringLiteral("size"), request.body.size()},
                            {QStringLiteral("md5"), md5}});
}

FakeReply ImServer::serveFile(const RecordedRequest &request)
{
    const FakeAccount *account = m_backend->authorised(request);
    if (!account || account->accid.isEmpty())
        return FakeReply::httpStatus(401);
    const QString id = request.path.mid(kFilesPath.size() + 1);
    if (!isFileId(id))
        return FakeReply::httpStatus(404);
    if (!m_store.mayReadFile(id, account->accid))
        return FakeReply::httpStatus(403);
    QFile file(m_filesDir + QLatin1Char('/') + id);
    if (!file.open(QIODevice::ReadOnly))
        return FakeReply::httpStatus(404);
    FakeReply reply;
    reply.body = file.read(kMaxFileBytes);
    reply.contentType = QByteArrayLiteral("application/octet-stream");
    return reply;
}

void ImServer::shareAttachment(const QJsonObject &message, const QStringList &receivers)
{
    const QJsonObject attach =
        QJsonDocument::fromJson(message.value(QLatin1String("msg_attach")).toString().toUtf8())
            .object();
    const QString prefix = filesUrl() + QLatin1Char('/');
    const QString url = attach.value(QLatin1String("url")).toString();
    if (!url.startsWith(prefix))
        return;
    const QString id = url.mid(prefix.size());
    const QString from = message.value(QLatin1String("from_id")).toString();
    // A sender passes on only a file it may read itself.
    if (!isFileId(id) || !m_store.mayReadFile(id, from))
        return;
    for (const QString &receiver : receivers)
        m_store.allowFile(id, receiver);
}
