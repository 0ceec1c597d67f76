#pragma once

#include "im/SendQueue.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

// What the own-send line asks of the store and the picture copies.
struct OwnSendsSeams
{
    // Whether the store is open: while it cannot write, nothing waits for it.
    std::function<bool()> storeOpen = [] { return false; };
    // Hands what is queued to the store's writer now.
    std::function<void()> handOver = [] {};
    // Runs `go` once what was queued before is on disk, or once the store keeps nothing, its
    // writes fail or it closes.
    std::function<void(std::function<void()> go)> whenKeptOrFailing = [](std::function<void()> go) {
        go();
    };
    // Copies the picture into the account's folder under the message's id, off the GUI thread;
    // `copied` may run on any thread.
    std::function<void(const QString &msgId, const QString &filePath, std::function<void()> copied)>
        copyPicture =
            [](const QString &, const QString &, std::function<void()> copied) { copied(); };
    // The same copy, not waited for.
    std::function<void(const QString &msgId, const QString &filePath)> copyPictureLater =
        [](const QString &, const QString &) {};
};

// The user's own sends: their times, one after another, and when each is handed to the IM layer
// (SendQueue keeps the order within a conversation). A picture, clip or file goes once its record
// is on disk (a picture also once its copy is made); every later send of its conversation waits
// behind it, held as a written row, and behind its upload until the IM layer answered it. Nothing
// waits for a store that cannot write; what still waits at the IM sign-out goes then.
class OwnSends : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(OwnSends)

public:
    explicit OwnSends(const OwnSendsSeams &seams, QObject *parent = nullptr);

    // The time of a new own message: never the same as the one before, so two sends in one
    // millisecond keep the order they were sent in, in the transcript and in the row.
    QDateTime nextOwnTime();
    // A new send of `msgId`; `go` hands it to the IM layer. One with a file waits for its record
    // on disk; a picture (`picture`) for its copy too; the later sends wait behind the upload of
    // one that is no text (`media`).
    void sendNew(const QString &conversationId, const QString &msgId, bool media, bool picture,
                 const QString &filePath, std::function<void()> go);
    // A send with nothing of its own to wait for, behind the conversation's sends still waiting.
    // A media send's later sends wait behind its upload (`uploadOf`, when set) too.
    void sendInTurn(const QString &conversationId, std::function<void()> go,
                    const QString &uploadOf = QString());
    // The IM layer answered the message: the sends behind its upload may go.
    void answered(const QString &msgId);
    // The IM sign-in ends: every send still waiting goes now, in order, never dropped unsent.
    void releaseAll();

private:
    // Queues a send behind `waits` waits of its own; a send held behind another (or `keepFirst`)
    // waits for its record to be on disk as well. Returns its ticket.
    quint64 queue(const QString &conversationId, bool keepFirst, int waits,
                  std::function<void()> go);
    void holdBehindUpload(const QString &conversationId, const QString &msgId);

    // How far the clock may stand behind the last own stamp before the stamps follow it back.
    static constexpr qint64 kClockBackMs = 1000;

    const OwnSendsSeams m_seams;
    qint64 m_lastOwnMs = 0;
    SendQueue m_queue;
    // By message id: the ticket of the wait behind each upload the IM layer has not answered.
    QHash<QString, quint64> m_uploading;
};
