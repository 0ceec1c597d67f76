/*
 * Gives message rows their avatars: a row holds only a URL, and the picture for it comes from a
 * per-widget cache that asks AvatarLoader on a miss. Changing an avatar therefore rewrites the
 * row's URL first and then looks the new one up, so that loading need not wait for a paint.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/TranscriptModel.h"
#include "core/AvatarLoader.h"

QPixmap MessageDisplayWidget::roundedAvatar(const QPixmap &picture)
{
    return AvatarLoader::shaped(picture, AvatarLoader::rowStyle());
}

QPixmap MessageDisplayWidget::messageAvatar(const QString &msgId) const
{
    // With a repeated id the first row answers, and a URL not cached yet is requested from the
    // loader by this lookup.
    const int row = rowOfMessage(msgId);
    return row < 0 ? QPixmap() : avatarPicture(m_model->rowAt(row).message.avatarUrl);
}

QPixmap MessageDisplayWidget::avatarPicture(const QString &url) const
{
    if (url.isEmpty())
        return {};
    // Asked once per URL until its download ends, not at every paint of every row.
    auto it = m_avatars.constFind(url);
    // The test is for the key, not for a usable picture: a null result is stored too and keeps
    // later calls from asking again.
    if (it == m_avatars.constEnd())
        it = m_avatars.insert(url, AvatarLoader::instance()->picture(url, AvatarLoader::rowStyle()));
    return *it;
}

void MessageDisplayWidget::updateMessageAvatar(const QString &msgId, const QString &avatarUrl)
{
    changeAvatar(rowOfMessage(msgId), avatarUrl);
}

void MessageDisplayWidget::updateMessageAvatar(const QString &senderId, const QString &msgId,
                                               const QString &avatarUrl)
{
    changeAvatar(m_model->rowOfId(senderId, msgId), avatarUrl);
}

void MessageDisplayWidget::changeAvatar(int row, const QString &avatarUrl)
{
    // An empty URL leaves the old avatar in place, and a row of -1 means that the message was not
    // found.
    if (avatarUrl.isEmpty() || row < 0 || m_model->rowAt(row).message.avatarUrl == avatarUrl)
        return;
    m_model->change(row, [&avatarUrl](TranscriptRow &r) { r.message.avatarUrl = avatarUrl; }, false);
    avatarPicture(avatarUrl);
}

void MessageDisplayWidget::updatePeerAvatar(const QString &avatarUrl)
{
    if (avatarUrl.isEmpty())
        return;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        const TranscriptRow &data = m_model->rowAt(row);
        // Tips and own messages are passed over; all other rows take the one URL, whoever sent
        // them.
        if (data.type != TranscriptRow::Type::Message || data.message.isSelf ||
            data.message.avatarUrl == avatarUrl)
            continue;
        m_model->change(row, [&avatarUrl](TranscriptRow &r) { r.message.avatarUrl = avatarUrl; },
                        false);
    }
    avatarPicture(avatarUrl);
}
