/*
 * Puts an avatar picture on a button, from memory when the URL was shown before, else through the
 * loader. show() decides whether anything has to be done, onPicture() stores what was fetched, and
 * both end in apply(), which records the URL on the button.
 */
#include "account/OwnAvatar.h"

#include "core/AvatarLoader.h"
#include "core/ServerText.h"

#include <QDebug>
#include <QPushButton>
#include <QVariant>

namespace {

// Only apply() sets this property, so after a failed fetch the same URL can be asked for again.
const char kUrlProperty[] = "avatarUrl";

} // namespace

OwnAvatar::OwnAvatar(QPushButton *button, AvatarLoader *loader, QObject *parent)
    : QObject(parent)
    , m_button(button)
    , m_loader(loader)
{}

void OwnAvatar::show(const QString &avatarUrl)
{
    if (avatarUrl.isEmpty() || !m_button)
        return;
    // The button already shows this picture.
    if (m_button->property(kUrlProperty).toString() == avatarUrl)
        return;
    if (const auto hit = m_cache.constFind(avatarUrl); hit != m_cache.constEnd()) {
        apply(*hit, avatarUrl);
        return;
    }
    qDebug().noquote() << "[MainWindow] downloadAndSetAvatar:" << servertext::logged(avatarUrl);
    AvatarLoader::Style style = AvatarLoader::windowStyle(kSize, kRadius);
    m_loader->fetch(avatarUrl, style, this,
                    [this, avatarUrl](const QPixmap &picture, const QString &failure) {
                        onPicture(avatarUrl, picture, failure);
                    });
}

void OwnAvatar::onPicture(const QString &url, const QPixmap &picture, const QString &failure)
{
    if (picture.isNull()) {
        qDebug().noquote() << "[MainWindow] avatar download FAILED:" << failure;
        return;
    }
    // With 32 pictures held, one more is still stored, making 33; the next new one empties the
    // memory and is then alone in it.
    if (m_cache.size() > kCacheLimit)
        m_cache.clear();
    m_cache.insert(url, picture);
    apply(picture, url);
}

void OwnAvatar::apply(const QPixmap &picture, const QString &url)
{
    // The button may have been deleted while the picture was on its way; the guarded pointer is
    // null then.
    if (!m_button)
        return;
    m_button->setStyleSheet(QStringLiteral("border-radius: %1px;").arg(kRadius));
    m_button->setIcon(picture);
    m_button->setIconSize(QSize(kSize, kSize));
    m_button->setText(QString());
    m_button->setProperty(kUrlProperty, url);
    qDebug().noquote() << "[MainWindow] avatar set OK";
}
