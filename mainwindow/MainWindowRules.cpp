/*
 * Answers the main window's display questions from plain inputs: a page number, an edge length, a
 * picture or a reply body. The functions share no state and do not call one another, so each can
 * be used and checked alone. Page numbers without a case and replies that do not parse give an
 * empty or neutral result instead of an error.
 */
#include "mainwindow/MainWindowRules.h"

#include "mainwindow/MainWindow.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPainter>
#include <QPainterPath>

namespace mainrules {

QString navIconFile(int page, bool on)
{
    const char *base = nullptr;
    switch (page) {
    case MainWindow::ChatsPage:
        base = "icon_chat";
        break;
    case MainWindow::ContactsPage:
        base = "icon_contacts";
        break;
    case MainWindow::DiscoverPage:
        base = "icon_discover";
        break;
    default:
        return QString();
    }
    return QLatin1String(base) + (on ? QStringLiteral("_on.png") : QStringLiteral("_off.png"));
}

Content contentForMainPage(int page)
{
    switch (page) {
    case MainWindow::ChatsPage:
        return Content::ChatOrEmpty;
    case MainWindow::DiscoverPage:
        return Content::StackPage;
    case MainWindow::MePage:
        return Content::Settings;
    default:
        // ContactsPage ends up here too, along with any number that has no case above.
        return Content::Unchanged;
    }
}

int avatarRadius(int size)
{
    // Small avatars keep a fixed corner; from 32 px on the corner grows with the edge.
    constexpr int kSmallRadius = 6;
    // The division drops the remainder: 31 gives 682 and stays at 6, 32 gives 704 and so 7, 40
    // gives 880 and so 8.
    return size * 22 > 699 ? size * 22 / 100 : kSmallRadius;
}

QString avatarRequestKey(const QString &url, int size)
{
    return url + QLatin1Char('@') + QString::number(size);
}

QPixmap makeRoundedAvatar(int size, int radius, const QPixmap &source)
{
    // Expanding makes the shorter edge equal to size and lets the longer one overhang. A 200 x 100
    // source at size 40 becomes 80 x 40, so the copy below starts at x = 20 and takes 40 x 40.
    const QPixmap scaled =
        source.scaled(size, size, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    const int side = qMin(scaled.width(), scaled.height());
    const QPixmap square =
        scaled.copy((scaled.width() - side) / 2, (scaled.height() - side) / 2, side, side);
    QPixmap result(size, size);
    result.fill(Qt::transparent);
    QPainter painter(&result);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, size, size), radius, radius);
    painter.setClipPath(clip);
    painter.drawPixmap(0, 0, square);
    // Painting has to be finished before the pixmap is handed out; otherwise the painter would
    // still be active on it at the return.
    painter.end();
    return result;
}

QList<AiPartner> aiPartnersFromReply(const QByteArray &body)
{
    // Malformed JSON or a missing "data" turns into an empty object step by step, so the loop does
    // not run and the list comes back empty.
    const QJsonObject data =
        QJsonDocument::fromJson(body).object().value(QStringLiteral("data")).toObject();
    QList<AiPartner> partners;
    for (auto it = data.constBegin(); it != data.constEnd(); ++it) {
        // A member that is not an array counts as an empty one. Nothing removes duplicates: an
        // account listed under two members is returned twice.
        const QJsonArray entries = it.value().toArray();
        for (const QJsonValue &value : entries) {
            const QJsonObject entry = value.toObject();
            AiPartner partner;
            for (const char *key : {"noteName", "nickName", "username"}) {
                partner.name = entry.value(QLatin1String(key)).toString();
                if (!partner.name.isEmpty())
                    break;
            }
            partner.accid = entry.value(QStringLiteral("accid")).toString();
            partner.icon = entry.value(QStringLiteral("icon")).toString();
            if (!partner.accid.isEmpty() && !partner.name.isEmpty())
                partners.append(partner);
        }
    }
    return partners;
}

} // namespace mainrules
