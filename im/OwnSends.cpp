#include "im/OwnSends.h"

#include "core/Clock.h"
#include "core/GuiThread.h"

#include <QPointer>

#include <algorithm>

OwnSends::OwnSends(const OwnSendsSeams &seams, QObject *parent)
    : QObject(parent)
    , m_seams(seams)
{}

QDateTime OwnSends::nextOwnTime()
{
    const qint64 now = clock::now().toMSecsSinceEpoch();
    // A clock set back starts the stamps again from now: each later message is not stamped ahead
    // of the clock by what it went back. Sends faster than a stamp a millisecond stay in order.
    if (now < m_lastOwnMs - kClockBackMs)
        m_lastOwnMs = now - 1;
    m_lastOwnMs = std::max(now, m_lastOwnMs + 1);
    return QDateTime::fromMSecsSinceEpoch(m_lastOwnMs);
}

void OwnSends::sendNew(const QString &conversationId, const QString &msgId, bool media,
                       bool picture, const QString &filePath, std::function<void()> go)
{
    picture = picture && !filePath.isEmpty();
    const bool keepFirst = !filePath.isEmpty() && m_seams.storeOpen();
    const quint64 ticket =
        queue(conversationId, keepFirst, picture && keepFirst ? 1 : 0, std::move(go));
    if (media && !filePath.isEmpty())
        holdBehindUpload(conversationId, msgId);
    // The transcript finds the picture by its id from now on, and a resend after a restart
    // sends that copy (the picked file while there is none).
    if (picture && !keepFirst)
        m_seams.copyPictureLater(msgId, filePath);
    if (!picture || !keepFirst)
        return;
    m_seams.copyPicture(msgId, filePath, guiCallback<>(this, [ticket](OwnSends *self) {
                            self->m_queue.done(ticket);
                        }));
}

void OwnSends::sendInTurn(const QString &conversationId, std::function<void()> go,
                          const QString &uploadOf)
{
    queue(conversationId, false, 0, std::move(go));
    if (!uploadOf.isEmpty())
        holdBehindUpload(conversationId, uploadOf);
}

quint64 OwnSends::queue(const QString &conversationId, bool keepFirst, int waits,
                        std::function<void()> go)
{
    // A send that waits is held as a written row, not in memory only: its record, queued
    // already, is handed to the writer now, and it goes once that row is on disk (a media send's
    // upload waits for it too), or at once when the store cannot write.
    const bool written = (keepFirst || m_queue.holds(conversationId)) && m_seams.storeOpen();
    const quint64 ticket = m_queue.add(conversationId, waits + (written ? 1 : 0), std::move(go));
    if (!written)
        return ticket;
    m_seams.handOver();
    m_seams.whenKeptOrFailing([self = QPointer<OwnSends>(this), ticket] {
        if (self)
            self->m_queue.done(ticket);
    });
    return ticket;
}

void OwnSends::holdBehindUpload(const QString &conversationId, const QString &msgId)
{
    // Its upload makes it leave after a text handed on behind it: the friend would read them out
    // of the order they were sent in.
    m_uploading.insert(msgId, m_queue.add(conversationId, 1, [] {}));
}

void OwnSends::answered(const QString &msgId)
{
    const auto held = m_uploading.constFind(msgId);
    if (held == m_uploading.constEnd())
        return;
    const quint64 ticket = held.value();
    m_uploading.erase(held);
    m_queue.done(ticket);
}

void OwnSends::releaseAll()
{
    m_queue.releaseAll();
    m_uploading.clear();
}
