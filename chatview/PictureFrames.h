#pragma once

#include "chatview/BubbleSpec.h"

#include <QCache>
#include <QImage>
#include <QObject>
#include <QPixmap>
#include <QSet>
#include <QSize>
#include <QString>
#include <QThreadPool>

// The framed pictures of the transcript's image rows that show a file. A row's picture is decoded,
// scaled and framed off the GUI thread when the row first comes near the view, and kept by file,
// side and size, so a picture at the same size is framed once however often it is shown; the
// pictures kept are held within a budget of bytes. A row far from view asks nothing of its file.
class PictureFrames : public QObject
{
    Q_OBJECT

public:
    // The one the transcripts share, owned by the application.
    static PictureFrames *instance();

    explicit PictureFrames(QObject *parent = nullptr);
    ~PictureFrames() override;

    // The framed bubble's logical size for the file, from the dimensions its header gives (read
    // once per file); the placeholder's size when it gives none. Framing starts unless the
    // picture is framed or on its way.
    QSize prepare(const QString &path, bool isSelf);
    // The framed picture; null while it is on its way (framing starts when it is not).
    QPixmap picture(const QString &path, bool isSelf);

    // Framings on their way.
    int framesOnTheirWay() const { return m_onTheirWay.size(); }

signals:
    // A picture is framed: the rows showing that file paint it.
    void framed(const QString &path);
    // The file held no picture after all: its rows take the picture's fallback text (a row that
    // asks again has it tried again).
    void failed(const QString &path);

private:
    QString keyOf(const QString &path, bool isSelf, const QSize &bubble, qreal ratio) const;
    QSize headerSize(const QString &path);
    void start(const QString &key, const QString &path, bool isSelf, qreal ratio);
    void finish(const QString &key, const QString &path, const QSize &original,
                const QImage &framed);

    QCache<QString, QPixmap> m_framed; // by keyOf, cost in KiB
    QCache<QString, QSize> m_headers;  // a file's dimensions, invalid when it gave none
    QSet<QString> m_onTheirWay;        // keys being framed
    QThreadPool m_pool;
};

namespace pictureframes {

// The row a picture's bubble becomes when its file holds no picture: the fallback text.
BubbleSpec fallbackOf(const BubbleSpec &picture);

} // namespace pictureframes
