#pragma once

#include "core/ReplyGuard.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

class QIODevice;
class QNetworkAccessManager;
class QNetworkReply;

// Every download a peer can start (pictures, avatars, voice clips, files) goes through here, under
// the sign-in road's limits: silence ends it after kSilenceMs, and each kind has an overall
// deadline and a size cap; a picture's size is read from its header before it is decoded. A
// download that breaks a limit hands out nothing, so nothing of it is cached, and its address is
// not fetched again for kFailedPauseSecs. Only http and https addresses are fetched. GUI thread.
class LimitedDownloader : public QObject
{
    Q_OBJECT

public:
    enum class Kind { Picture, Avatar, Voice, File };

    struct Limits
    {
        int silenceMs = 0;
        int deadlineMs = 0;
        qint64 maxBytes = 0;
    };

    static constexpr int kSilenceMs = replyguard::kTransferTimeoutMs;
    // A decoded picture of this side takes 256 MB at most; a larger one is refused unread.
    static constexpr int kMaxPictureSide = 8000;
    static constexpr int kFailedPauseSecs = 10 * 60;

    static Limits defaultLimits(Kind kind);

    enum class Failure { None, Transfer, TooLarge, TimedOut, NotPicture, PictureTooLarge };

    struct Result
    {
        Failure failure = Failure::None;
        QString errorText; // what went wrong, for the log
        qint64 receivedBytes = 0;
        QByteArray bytes; // the whole body, only when nothing failed
        QImage image;     // the decoded picture of a Picture or Avatar download

        bool ok() const { return failure == Failure::None; }
        // The transfer itself failed (error, time, size), rather than what it brought.
        bool transferFailed() const;
    };
    using Done = std::function<void(const Result &)>;

    // The program's downloader.
    static LimitedDownloader *instance();

    explicit LimitedDownloader(QObject *parent = nullptr);
    ~LimitedDownloader() override;

    // Seam for tests: the downloader takes ownership of the manager.
    void setNetworkManager(QNetworkAccessManager *manager);
    QNetworkAccessManager *networkManager() const { return m_network; }
    // Tests only: shorter limits for the downloads started from now on.
    void setLimits(Kind kind, const Limits &limits);
    Limits limits(Kind kind) const;

    // Downloads of addresses below `prefix` (scheme, host, port and path, e.g. the IM server's
    // file store) carry `token` as bearer; nothing else ever does. An empty prefix forgets it.
    void setBearerFor(const QString &prefix, const QByteArray &token);

    // Starts the download and hands its result to `done`, run with `context`; a context
    // destroyed meanwhile aborts the download, and `done` never runs. False when nothing is
    // fetched: not an http or https address, or one that failed less than kFailedPauseSecs ago;
    // `done` never runs then either.
    bool get(const QString &url, Kind kind, QObject *context, Done done);
    // The address failed less than kFailedPauseSecs ago.
    bool isPaused(const QString &url) const;
    // The most bytes one download has held at once: however fast a body comes, a little more
    // than its kind's cap.
    qint64 peakBufferedBytes() const { return m_peakBufferedBytes; }

    // A picture from the disk cache under the kind's size cap and the picture side limit; a null
    // image for anything else. Caches written before these limits may hold anything.
    QImage readCachedPicture(const QString &filePath, Kind kind) const;
    // Decodes a picture whose header gives a size within kMaxPictureSide; a null image and the
    // reason otherwise.
    static QImage readPicture(QIODevice *device, Failure *failure = nullptr);

signals:
    // A download ended, after its `done` ran.
    void finished(const QString &url, bool ok);

private:
    void onFinished(QNetworkReply *reply, const QString &url, Kind kind, QObject *context,
                    const Done &done);
    Result resultOf(QNetworkReply *reply, Kind kind) const;
    void rememberFailure(const QString &url);

    QNetworkAccessManager *m_network = nullptr;
    QHash<int, Limits> m_limits; // by Kind
    QHash<QString, QDateTime> m_failedAt;
    QUrl m_bearerPrefix;
    QByteArray m_bearerToken;
    qint64 m_peakBufferedBytes = 0;
};
