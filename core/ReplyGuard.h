#pragma once

#include <QNetworkRequest>
#include <QString>
#include <QtGlobal>

#include <functional>

class QNetworkReply;

// Bounds on what one back-end reply may cost: its size and how long it may stall. A reply that
// breaks a bound is aborted and reads as a failed reply with a message of its own.
namespace replyguard {

// Far above any reply of the back end (a full friend list is well under 1 MiB), far below what
// would stall the interface or eat memory.
constexpr qint64 kMaxReplyBytes = 8 * 1024 * 1024;
// What a capped reply may hold past kMaxReplyBytes: the transport hands on whole chunks and holds
// back once the buffer is full, so the room lets the bytes past the cap show.
constexpr qint64 kReadRoomBytes = 256 * 1024;
// No byte in either direction for this long ends the request.
constexpr int kTransferTimeoutMs = 8000;
// An upload's reply may take longer: the server stores the file before it answers.
constexpr int kUploadTransferTimeoutMs = 60000;
// However steadily the bytes come, one attempt of a back-end call ends after this long; an
// upload after the longer one.
constexpr int kRequestDeadlineMs = 30000;
constexpr int kUploadDeadlineMs = 120000;

// Set (true) on an upload's request, so its reply gets the upload's deadline. User + 1 and + 2
// are ApiFailover's.
constexpr auto kUploadAttribute =
    static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 4);

// Set (true) on a streamed request (server-sent events): it is long and read as it comes, so it
// has neither the size cap nor the overall deadline; only the transfer time-out bounds it.
constexpr auto kStreamAttribute =
    static_cast<QNetworkRequest::Attribute>(QNetworkRequest::User + 3);

enum class Failure { None, TooLarge, TimedOut, Other };

// Holds what the reply buffers to `bytes`, so a sender faster than this thread is held back by
// the transport instead of filling memory. A request with a body starts a turn after its reply is
// made, and a size set before that start never reaches the transport: it is set again then.
void limitReadBuffer(QNetworkReply *reply, qint64 bytes);

// Aborts the reply once its announced or received body passes `maxBytes`.
void capSize(QNetworkReply *reply, qint64 maxBytes = kMaxReplyBytes);
// The most bytes a reply capped by capSize has held unread at once.
qint64 peakBufferedBytes(const QNetworkReply *reply);

// Aborts the reply if it has not finished `deadlineMs` after this call; it then reads as timed
// out.
void capTime(QNetworkReply *reply, int deadlineMs);

// Starts the timer of a reply's deadline: `expire` is to run once `deadlineMs` have passed. It
// aborts the reply unless the reply has finished or is gone.
using DeadlineTimer =
    std::function<void(QNetworkReply *reply, int deadlineMs, std::function<void()> expire)>;
// Tests only: deadlines started from now on are given to `timer` in place of a QTimer, so the test
// decides when each one passes; an empty function starts QTimers again.
void setDeadlineTimer(DeadlineTimer timer);

// Why a finished reply failed. The manager's transfer time-out aborts a reply without a reason of
// its own, so a cancelled reply that no cap aborted counts as timed out: nothing else cancels
// back-end replies.
Failure failureOf(const QNetworkReply *reply);

// The reply's error as the user reads it.
QString errorText(const QNetworkReply *reply);

// The back end never answered: a failure that the failover rules resend or switch on.
bool isNetworkFailure(const QNetworkReply *reply);

} // namespace replyguard
