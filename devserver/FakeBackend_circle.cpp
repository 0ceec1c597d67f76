/*
 * Fills an account's AI circle with three demo posts and the pictures they show. The pictures are
 * drawn and stored first, because the posts refer to them by the URLs collected on the way. Posts
 * go into the account's memo book and take their ids from memoSerial, the counter that memos and
 * folders use too. They are appended, so a second call adds them again.
 */
#include "devserver/FakeBackend.h"

#include <QImage>
#include <QLinearGradient>
#include <QPainter>

// The demo's AI circle: posts of several people with pictures and replies.

namespace {

// A small landscape: a sky from `top` to `bottom`, a sun and a hill.
QByteArray demoPicture(const QColor &top, const QColor &bottom, const QColor &hill)
{
    constexpr int kSide = 120;
    // A new QImage has undefined pixels; the sky fill below covers the whole square before
    // anything else is drawn.
    QImage image(kSide, kSide, QImage::Format_ARGB32);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, kSide);
    sky.setColorAt(0, top);
    sky.setColorAt(1, bottom);
    painter.fillRect(image.rect(), sky);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xff, 0xe0, 0x8a));
    painter.drawEllipse(QPointF(kSide * 0.72, kSide * 0.30), kSide * 0.11, kSide * 0.11);
    painter.setBrush(hill);
    // The centre lies below the picture: 120 * 1.05 = 126 with a vertical radius of 48, so only
    // the cap from y = 78 down to the edge is visible.
    painter.drawEllipse(QPointF(kSide * 0.35, kSide * 1.05), kSide * 0.65, kSide * 0.40);
    // Painting has to be finished before the image is encoded.
    painter.end();
    return FakeBackend::png(image);
}

} // namespace

void FakeBackend::addDemoCircle(const FakeAccount &account, const QString &pictureOrigin)
{
    // The order matters, as the posts pick pictures by index: 0 is dawn, 1 sea, 2 forest and 3
    // night.
    const QList<std::pair<QString, QByteArray>> pictures{
        {QStringLiteral("circle-dawn.png"),
         demoPicture(QColor(0xff, 0x9a, 0x8b), QColor(0xff, 0xd3, 0xa5), QColor(0x4a, 0x6b, 0x5a))},
        {QStringLiteral("circle-sea.png"),
         demoPicture(QColor(0x4d, 0x7c, 0xff), QColor(0x9b, 0xd4, 0xff), QColor(0x2e, 0x4a, 0x7a))},
        {QStringLiteral("circle-forest.png"),
         demoPicture(QColor(0x8e, 0xc5, 0xfc), QColor(0xe0, 0xf7, 0xe9), QColor(0x2f, 0x7a, 0x4b))},
        {QStringLiteral("circle-night.png"),
         demoPicture(QColor(0x14, 0x1e, 0x46), QColor(0x5b, 0x3d, 0x8a), QColor(0x1a, 0x1d, 0x26))},
    };
    QStringList urls;
    for (const auto &[name, bytes] : pictures) {
        setPicture(name, bytes);
        urls.append(pictureOrigin + picturePath(name));
    }
    FakeMemoBook &book = memoBookOf(account);
    const auto addPost = [&](const QString &userName, const QString &content, const QString &time,
                             const QStringList &images, const QList<FakePostReply> &replies) {
        // The author id 0 makes postRecord leave out "userId", and the delete route, which
        // compares author ids, does not take such a post for the account's own.
        book.posts.append({++memoSerial, 0, userName, content, time, images, replies});
    };
    addPost(QStringLiteral("小林"),
            QStringLiteral("周末去海边拍的，AI 帮我调了色，比原图好看多了。"),
            QStringLiteral("2024-04-13T16:05:00"), {urls.at(1), urls.at(0)},
            {{QStringLiteral("王老师"), QStringLiteral("第二张的天空真漂亮")}});
    addPost(QStringLiteral("王老师"),
            QStringLiteral("用 AI 给学生出了一套练习题，难度分层做得不错。"),
            QStringLiteral("2024-05-20T08:45:00"), {}, {});
    // Four pictures plus the forest once more make five. The empty user names, here and in the
    // second reply, are sent as empty strings.
    addPost(QString(),
            QStringLiteral("匿名分享：让 AI 帮忙规划了一次徒步路线，五张图记录一路风景。"),
            QStringLiteral("2024-06-02T19:30:00"), urls + QStringList{urls.at(2)},
            {{QStringLiteral("小林"), QStringLiteral("下次带上我！")},
             {QString(), QStringLiteral("路线能分享一下吗？")}});
}
