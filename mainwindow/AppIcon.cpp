#include "mainwindow/AppIcon.h"

#include "core/Palette.h"
#include "core/Paths.h"

#include <QCoreApplication>
#include <QFont>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <utility>

namespace {

constexpr int kIconSize = 64;

AppIconStats stats;

QPixmap drawnBase()
{
    QPixmap base(kIconSize, kIconSize);
    base.fill(Qt::transparent);
    QPainter p(&base);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(palette::kAccent));
    p.drawRoundedRect(QRectF(0, 0, kIconSize, kIconSize), 14, 14);
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(34);
    p.setFont(font);
    p.setPen(QColor(palette::kOnAccent));
    p.drawText(QRect(0, 0, kIconSize, kIconSize), Qt::AlignCenter, QStringLiteral("N"));
    return base;
}

QPixmap decodedBase(const QString &logoPath)
{
    QPixmap logo;
    if (!logo.load(logoPath) || logo.isNull())
        return drawnBase();
    return logo.scaled(kIconSize, kIconSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

// The unread count changes far more often than the logo: it is decoded and scaled once. Kept
// as an image, which may outlive the application object.
QPixmap baseFrom(const QString &logoPath)
{
    static QString keptPath;
    static QImage kept;
    if (kept.isNull() || keptPath != logoPath) {
        kept = decodedBase(logoPath).toImage();
        keptPath = logoPath;
    }
    return QPixmap::fromImage(kept);
}

QPixmap drawIcon(const QString &logoPath, const QString &text)
{
    ++stats.drawn;
    const QPixmap base = baseFrom(logoPath);
    if (text.isEmpty())
        return base;
    QPixmap icon(kIconSize, kIconSize);
    icon.fill(Qt::transparent);
    QPainter p(&icon);
    p.setRenderHint(QPainter::Antialiasing);
    p.drawPixmap(0, 0, base);
    const QRect badge(34, 0, 30, 30);
    p.setPen(QPen(QColor(palette::kContent), 2));
    p.setBrush(QColor(palette::kAppBadge));
    p.drawEllipse(badge);
    QFont font;
    font.setWeight(QFont::Bold);
    font.setPixelSize(text.size() < 3 ? 17 : 12);
    p.setFont(font);
    p.setPen(QColor(palette::kOnAccent));
    p.drawText(badge, Qt::AlignCenter, text);
    p.end();
    return icon;
}

using KeptIcons = QHash<std::pair<QString, QString>, QIcon>;

// Drawn icons by logo and badge text: the badge reads one of 101 texts, so a message seldom
// draws, and handing out a kept icon copies no pixels.
KeptIcons &keptIcons()
{
    static KeptIcons kept;
    return kept;
}

// Pixmaps go with the application object, not at the program's exit.
void releaseKeptIcons()
{
    keptIcons().clear();
    stats.kept = 0;
}

// Only a change of logo fills the set: the other logos' icons make room, one logo's all fit.
void forgetOtherLogos(KeptIcons &kept, const QString &logoPath)
{
    for (auto it = kept.begin(); it != kept.end();) {
        if (it.key().first != logoPath)
            it = kept.erase(it);
        else
            ++it;
    }
}

} // namespace

QIcon makeAppIcon(int unreadCount)
{
    return makeAppIconFrom(paths::iconPath(QStringLiteral("logo.png")), unreadCount);
}

QString appBadgeText(int unreadCount)
{
    if (unreadCount < 1)
        return QString();
    return unreadCount > 99 ? QStringLiteral("99+") : QString::number(unreadCount);
}

AppIconStats appIconStats()
{
    return stats;
}

QIcon makeAppIconFrom(const QString &logoPath, int unreadCount)
{
    const QString text = appBadgeText(unreadCount);
    KeptIcons &kept = keptIcons();
    const std::pair<QString, QString> key(logoPath, text);
    const auto found = kept.constFind(key);
    if (found != kept.constEnd())
        return *found;
    if (kept.isEmpty())
        qAddPostRoutine(releaseKeptIcons);
    else if (kept.size() >= kMostAppIconsKept)
        forgetOtherLogos(kept, logoPath);
    const QIcon icon(drawIcon(logoPath, text));
    kept.insert(key, icon);
    stats.kept = int(kept.size());
    return icon;
}
