#pragma once

#include "platform/nim/Types.h"

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <string>

class QNetworkAccessManager;
class QNetworkReply;

namespace nim {

// The file of a picture, voice clip or file message on its way to the IM server's file store,
// on the engine thread. The file is checked against the cap before it is read, read whole, and
// posted with the account's token; the server's answer gives the address the receivers download
// it from. `done` runs once, with the message whose attachment now carries "url", "name", "ext",
// "md5", "size" and, for a picture, "w" and "h"; or with the failure's code and the message as
// it came.
class MediaUpload : public QObject
{
public:
    static constexpr qint64 kMaxBytes = 20 * 1024 * 1024;

    using Done = std::function<void(int code, const IMMessage &message)>;

    // The message names a local file that has no web address yet.
    static bool needed(const IMMessage &message);
    // Where the IM server at `server` ("ws://host:port/im") keeps the files:
    // "http://host:port/im/files".
    static QUrl storeUrl(const std::string &server);

    MediaUpload(QNetworkAccessManager *network, const QUrl &store, const std::string &token,
                const IMMessage &message, Done done, QObject *parent);
    ~MediaUpload() override;

    void start();
    // Ends the upload at once with `code` (the link signed out or went away).
    void abandon(int code);

private:
    void onFinished();
    void finish(int code, const IMMessage &message);

    QNetworkAccessManager *m_network;
    QUrl m_store;
    QByteArray m_token;
    IMMessage m_message;
    Done m_done;
    QNetworkReply *m_reply = nullptr;
    QString m_md5;
    QString m_name;
    int m_width = 0;
    int m_height = 0;
};

} // namespace nim
