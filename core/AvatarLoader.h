#pragma once

#include "core/LimitedDownloader.h"

#include <QHash>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QString>

#include <functional>

class QLabel;
class QNetworkAccessManager;

// Puts avatar pictures on labels, for the transcript and the window alike: a memory cache of the
// finished pictures, the disk cache of downloaded bytes (paths::avatarCacheDir()), fetched
// through the limited downloader as avatars. A label shows its fallback text until a picture
// comes; a label destroyed meanwhile is never touched. A cached picture is shown at once and
// refreshed from the network once per run; a URL without a cached picture is fetched by every
// call until one arrives, except while the downloader pauses an address that failed.
class AvatarLoader : public QObject
{
    Q_OBJECT

public:
    // How a label shows its avatar.
    struct Style
    {
        int size = 32;
        int radius = 7;
        // Cut the centred square out of the picture; otherwise the picture is squeezed into it.
        bool cropCentre = false;
        // With the picture the label loses its text and takes "border-radius: <radius>px;".
        bool framesLabel = false;
        // A URL whose download failed is fetched again once the downloader's pause is over;
        // otherwise not in this run.
        bool retriesFailed = false;
        // With cropCentre: the square is cut from the top-left corner instead, what sticks out
        // on the right or at the bottom lost.
        bool cropTopLeft = false;
    };
    // The transcript's 32 × 32 row avatars.
    static Style rowStyle();
    // The window's square avatars of any size.
    static Style windowStyle(int size, int radius);

    // The program's loader.
    static AvatarLoader *instance();

    // Without a downloader the loader makes one of its own.
    explicit AvatarLoader(QObject *parent = nullptr, LimitedDownloader *downloader = nullptr);
    ~AvatarLoader() override;

    // Seam for tests: the downloader takes ownership of the manager.
    void setNetworkManager(QNetworkAccessManager *manager);
    QNetworkAccessManager *networkManager() const;

    // Sets the fallback text on the label (an empty one leaves its text), shows the best cached
    // picture, and fetches the URL as the class comment says. An empty URL or a null label
    // fetches nothing.
    void load(QLabel *label, const QString &url, const QString &fallbackText, const Style &style);

    // The finished picture, or a null one and why none came. Called at once for a cached picture;
    // again after a download, which is started as for a label.
    using PictureDone = std::function<void(const QPixmap &picture, const QString &failure)>;
    // For a widget that is no label: what load() would put on a label goes to done instead.
    // Nothing is called once context is gone; an empty URL calls nothing.
    void fetch(const QString &url, const Style &style, QObject *context, PictureDone done);

    // For painted rows: the finished picture of the URL in that style when one is in memory or in
    // the disk cache, else a null pixmap. The first call of a run fetches the URL, whose
    // downloadFinished tells painters to ask again; a failed URL is not fetched again in this
    // run, so a repaint never starts a download.
    QPixmap picture(const QString &url, const Style &style);

    // The finished picture: style.size square with rounded corners of style.radius.
    static QPixmap shaped(const QPixmap &picture, const Style &style);

    // Downloads started and not yet answered.
    int pendingDownloads() const { return m_pending; }

signals:
    // A download ended, whatever its outcome, after every label it serves was updated.
    void downloadFinished(const QString &url);

private:
    // The picture in memory, else the disk cache's shaped and kept in memory; null for neither.
    QPixmap cachedPicture(const QString &url, const QString &key, const Style &style);
    void download(PictureDone deliver, const QString &url, const QString &key,
                  const Style &style);
    void onDownloaded(const LimitedDownloader::Result &result, const PictureDone &deliver,
                      const QString &url,
                      const QString &key, const Style &style);
    void evictAllStyles(const QString &url);

    LimitedDownloader *m_downloader = nullptr;
    QHash<QString, QPixmap> m_pictures; // by URL and style
    QSet<QString> m_requested;          // by URL and style: a refresh was started in this run
    QSet<QString> m_failed;             // URLs whose download failed in this run
    int m_pending = 0;
};
