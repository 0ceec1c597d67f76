/*
 * Sends the local file behind a picture, voice clip or file message to the server's file store by
 * HTTP POST and returns the message with its attachment JSON filled in. start() reads the whole
 * file into memory and keeps its name, MD5 and picture size in members; onFinished() checks the
 * answer against the MD5 and builds the new attachment from the rest. Failure and success both end
 * in finish(), which calls back at most once and queues the object's deletion. Destroying the
 * object earlier drops the request without calling back.
 */
#include "platform/nim/MediaUpload.h"

#include "platform/nim/QtText.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrlQuery>

#include <json/reader.h>
#include <json/writer.h>

#include <memory>

namespace nim {
namespace {

// No byte either way for this long ends the upload; the server stores the file before it answers.
constexpr int kSilenceMs = 60000;
// The server's answer is a few keys.
constexpr qint64 kMaxAnswerBytes = 64 * 1024;

bool isWebAddress(const std::string &url)
{
    const QUrl address(text(url));
    return address.isValid() && (address.scheme() == QLatin1String("http") ||
                                 address.scheme() == QLatin1String("https"));
}

// Empty, malformed or non-object JSON gives an empty object, so callers can look up and set keys
// without checking the type.
Json::Value attachmentOf(const IMMessage &message)
{
    Json::Value attach;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    const std::string &raw = message.msg_attach;
    if (raw.empty() || !reader->parse(raw.data(), raw.data() + raw.size(), &attach, &errors) ||
        !attach.isObject())
        return Json::Value(Json::objectValue);
    return attach;
}

std::string compact(const Json::Value &value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    builder["emitUTF8"] = true;
    return Json::writeString(builder, value);
}

} // namespace

bool MediaUpload::needed(const IMMessage &message)
{
    if (message.msg_type != kMessageTypeImage && message.msg_type != kMessageTypeAudio &&
        message.msg_type != kMessageTypeFile)
        return false;
    if (message.local_res_path.empty())
        return false;
    const Json::Value &url = attachmentOf(message)["url"];
    return !url.isString() || !isWebAddress(url.asString());
}

// Only wss maps to https. A path of /im/ becomes /im/files and an empty one /files; the server
// address's own query is dropped.
QUrl MediaUpload::storeUrl(const std::string &server)
{
    QUrl url(text(server));
    if (url.scheme() == QLatin1String("wss"))
        url.setScheme(QStringLiteral("https"));
    else
        url.setScheme(QStringLiteral("http"));
    QString path = url.path();
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    url.setPath(path + QStringLiteral("/files"));
    url.setQuery(QString());
    return url;
}

MediaUpload::MediaUpload(QNetworkAccessManager *network, const QUrl &store,
                         const std::string &token, const IMMessage &message, Done done,
                         QObject *parent)
    : QObject(parent)
    , m_network(network)
    , m_store(store)
    , m_token(QByteArray::fromStdString(token))
    , m_message(message)
    , m_done(std::move(done))
{}

// abort() emits finished at once, so the reply is disconnected first; otherwise onFinished() would
// run on an object being destroyed.
MediaUpload::~MediaUpload()
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void MediaUpload::start()
{
    const QFileInfo info(text(m_message.local_res_path));
    // Only a regular file is read: a FIFO or device would block the engine.
    if (!info.isFile()) {
        finish(kResParameterError, m_message);
        return;
    }
    if (info.size() > kMaxBytes) {
        finish(kResFileTooLarge, m_message);
        return;
    }
    QFile file(info.filePath());
    if (!file.open(QIODevice::ReadOnly)) {
        finish(kResParameterError, m_message);
        return;
    }
    // The file may have grown since its size was checked. Asking for one byte more than the limit
    // shows that: exactly kMaxBytes passes, kMaxBytes + 1 is refused.
    const QByteArray bytes = file.read(kMaxBytes + 1);
    if (bytes.size() > kMaxBytes) {
        finish(kResFileTooLarge, m_message);
        return;
    }
    m_name = info.fileName();
    m_md5 = QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex());
    if (m_message.msg_type == kMessageTypeImage) {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        // The header's size, the picture undecoded.
        const QSize size = QImageReader(&buffer).size();
        // An unreadable picture header gives a size of -1 by -1, which is stored as 0 by 0; the
        // upload goes on.
        m_width = qMax(0, size.width());
        m_height = qMax(0, size.height());
    }

    QUrl target = m_store;
    // Encoded by hand so that a name such as a&b.txt travels as a%26b.txt and does not split the
    // query.
    QUrlQuery query;
    query.addQueryItem(QStringLiteral("name"),
                       QString::fromLatin1(QUrl::toPercentEncoding(m_name)));
    target.setQuery(query);
    QNetworkRequest request(target);
    request.setHeader(QNetworkRequest::ContentTypeHeader,
                      QByteArrayLiteral("application/octet-stream"));
    request.setRawHeader("Authorization", "Bearer " + m_token);
    request.setTransferTimeout(kSilenceMs);
    // A redirect is not followed, so the token and file go only to the store's address; its 3xx
    // status ends as kResNetworkError.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute,
                         QNetworkRequest::ManualRedirectPolicy);
    m_reply = m_network->post(request, bytes);
    m_reply->setReadBufferSize(kMaxAnswerBytes);
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received) {
        if (received > kMaxAnswerBytes)
            m_reply->abort();
    });
    connect(m_reply, &QNetworkReply::finished, this, [this] { onFinished(); });
}

// Disconnecting before abort() keeps onFinished() from reporting its own code ahead of the
// caller's.
void MediaUpload::abandon(int code)
{
    if (m_reply) {
        m_reply->disconnect(this);
        m_reply->abort();
        m_reply->deleteLater();
        m_reply = nullptr;
    }
    finish(code, m_message);
}

void MediaUpload::onFinished()
{
    // Cleared before any callback runs, so neither abandon() nor the destructor touches a reply
    // that is already finished.
    QNetworkReply *reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    // Reads 0 when no HTTP answer came, which falls through to kResNetworkError. 413, 401 and 403
    // are tested before error(), since Qt reports those as errors too.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 413) {
        finish(kResFileTooLarge, m_message);
        return;
    }
    if (status == 401 || status == 403) {
        finish(kResNotLoggedIn, m_message);
        return;
    }
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        finish(kResNetworkError, m_message);
        return;
    }
    const QJsonObject answer = QJsonDocument::fromJson(reply->read(kMaxAnswerBytes)).object();
    const QString url = answer.value(QLatin1String("url")).toString();
    // What the server stored must be what was read here.
    if (!isWebAddress(url.toStdString()) ||
        answer.value(QLatin1String("md5")).toString() != m_md5) {
        finish(kResNetworkError, m_message);
        return;
    }
    // Starts from the existing attachment, so keys not set below survive.
    Json::Value attach = attachmentOf(m_message);
    attach["url"] = url.toStdString();
    attach["name"] = m_name.toStdString();
    // Photo.JPG gives jpg; a name without a suffix also loses any old ext key.
    const QString ext = QFileInfo(m_name).suffix().toLower();
    if (ext.isEmpty())
        attach.removeMember("ext");
    else
        attach["ext"] = ext.toStdString();
    attach["md5"] = m_md5.toStdString();
    attach["size"] = Json::Int64(answer.value(QLatin1String("size")).toInteger());
    if (m_message.msg_type == kMessageTypeImage) {
        attach["w"] = m_width;
        attach["h"] = m_height;
    }
    IMMessage sent = m_message;
    sent.msg_attach = compact(attach);
    finish(kResSuccess, sent);
}

// The callback is moved out first, so a second call finds none and reports nothing. deleteLater()
// waits for the event loop, so the object outlives this call unless the callback deletes it.
void MediaUpload::finish(int code, const IMMessage &message)
{
    Done done = std::move(m_done);
    m_done = nullptr;
    deleteLater();
    if (done)
        done(code, message);
}

} // namespace nim
