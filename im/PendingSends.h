#pragma once

#include "core/Records.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <functional>

class MessageStore;
class Messages;

// What the resending of an earlier run's messages reads around it, asked at each use.
struct PendingSendsSeams
{
    // The program's message store; null when messages are kept in memory only.
    std::function<MessageStore *()> messageStore = [] { return nullptr; };
    // The signed-in account: its picture folder keeps the pictures it sent.
    std::function<QString()> accid = [] { return QString(); };
};

// Own messages the store still holds as "sending" at an IM sign-in: the program ended before
// their answers came. Each goes again under its id, so none arrives twice; its answer, or the
// failure mark of one that cannot go, is written to the store even when its chat is not held.
class PendingSends : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(PendingSends)

public:
    // Read at one sign-in; the rest go at the next.
    static constexpr int kMaxPerSignIn = 500;

    PendingSends(Messages *messages, const PendingSendsSeams &seams = PendingSendsSeams(),
                 QObject *parent = nullptr);

    // After the IM sign-in; the records an earlier sign-in sent again are forgotten. Returns how
    // many records were handed on.
    int resendAll();

private:
    void resend(const MessageInfo &record);
    void onSendStatusChanged(const QString &conversationId, const QString &msgId,
                             const QString &status);

    Messages *const m_messages;
    const PendingSendsSeams m_seams;
    QHash<QString, MessageInfo> m_waiting; // by id: sent again, the answer still to come
};
