#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/BubbleRules.h"
#include "core/AvatarLoader.h"

#include <QLabel>
#include <QLayout>

QPixmap MessageDisplayWidget::roundedAvatar(const QPixmap &picture)
{
    return AvatarLoader::shaped(picture, AvatarLoader::rowStyle());
}

QLabel *MessageDisplayWidget::createAvatarLabel(const BubbleSpec &spec)
{
    QLabel *avatar = bubblerow::makeAvatarLabel();
    loadAvatarImage(avatar, spec.avatarUrl,
                    bubble::avatarPlaceholder(spec.isSelf, spec.senderName));
    return avatar;
}

void MessageDisplayWidget::loadAvatarImage(QLabel *label, const QString &url,
                                           const QString &fallbackText)
{
    AvatarLoader::instance()->load(label, url, fallbackText, AvatarLoader::rowStyle());
}

void MessageDisplayWidget::updateMessageAvatar(const QString &msgId, const QString &avatarUrl)
{
    if (avatarUrl.isEmpty())
        return;
    QLabel *label = taggedLabel(msgId, "avatarLabel");
    if (!label || label->property("avatarUrl").toString() == avatarUrl)
        return;
    label->setProperty("avatarUrl", avatarUrl);
    loadAvatarImage(label, avatarUrl, label->text());
}

void MessageDisplayWidget::updatePeerAvatar(const QString &avatarUrl)
{
    if (avatarUrl.isEmpty())
        return;
    for (int i = 0; i < m_columnLayout->count(); ++i) {
        QWidget *row = m_columnLayout->itemAt(i)->widget();
        if (!row || row->property("isSelf").toBool())
            continue;
        const auto labels = row->findChildren<QLabel *>();
        for (QLabel *label : labels) {
            if (!label->property("avatarLabel").toBool())
                continue;
            if (label->property("avatarUrl").toString() == avatarUrl)
                break;
            label->setProperty("avatarUrl", avatarUrl);
            loadAvatarImage(label, avatarUrl, label->text());
        }
    }
}
