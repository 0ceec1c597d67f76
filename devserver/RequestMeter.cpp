#include "devserver/RequestMeter.h"

#include "devserver/CappedTcpServer.h"

#include <QTcpSocket>
#include <QTemporaryFile>

#include <algorithm>

namespace {

constexpr qint64 kFileChunkBytes = 64 * 1024;
// A chunk's size line: a size of at most 15 hex digits and a short extension.
constexpr qsizetype kMaxChunkLineBytes = 1024;
constexpr int kMaxChunkSizeDigits = 15;

QByteArray refusal(int status)
{
    QByteArray reason;
    switch (status) {
    case 400:
        reason = "Bad Request";
        break;
    case 401:
        reason = "Unauthorized";
        break;
    case 408:
        reason = "Request Timeout";
        break;
    case 411:
        reason = "Length Required";
        break;
    case 413:
        reason = "Payload Too Large";
        break;
    case 429:
        reason = "Too Many Requests";
        break;
    case 431:
        reason = "Request Header Fields Too Large";
        break;
    case 507:
        reason = "Insufficient Storage";
        break;
    default:
        reason = "Service Unavailable";
    }
    return "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason +
           "\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
}

bool isHexDigit(char c)
{
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

} // namespace

// Follows a chunked body's framing as its bytes come, so the body's end is known here, where
// the next request's head begins.
struct RequestMeter::Chunks
{
    enum class State { SizeLine, Data, DataEnd, Trailer, Done, Bad };

    // Takes what belongs to the body of `size` bytes at `data`; returns how many.
    qsizetype take(const char *data, qsizetype size)
    {
        qsizetype at = 0;
        while (at < size && state != State::Done && state != State::Bad) {
            if (state == State::Data) {
                const qsizetype taken = qsizetype(std::min<qint64>(left, size - at));
                at += taken;
                left -= taken;
                carried += taken;
                if (left == 0)
                    state = State::DataEnd;
                continue;
            }
            line += data[at++];
            if (line.endsWith('\n'))
                endLine();
            else if (line.size() > kMaxChunkLineBytes ||
                     RequestHead::hasBareLineEnd(line, line.size() - 2))
                state = State::Bad;
            else if (state == State::Trailer &&
                     trailerBytes + line.size() > CappedTcpServer::kMaxHeadBytes)
                state = State::Bad;
        }
        return at;
    }

    void endLine()
    {
        const QByteArray text = std::exchange(line, {});
        if (!text.endsWith("\r\n") || RequestHead::hasBareLineEnd(text, 0)) {
            state = State::Bad;
            return;
        }
        const QByteArray content = text.chopped(2);
        if (state == State::DataEnd) {
            state = content.isEmpty() ? State::SizeLine : State::Bad;
        } else if (state == State::Trailer) {
            trailerBytes += text.size();
            state = content.isEmpty() ? State::Done : State::Trailer;
        } else {
            readSize(content);
        }
    }

    void readSize(const QByteArray &content)
    {
        const qsizetype extension = content.indexOf(';');
        const QByteArray digits = extension < 0 ? content : content.left(extension);
        if (digits.isEmpty() || digits.size() > kMaxChunkSizeDigits ||
            !std::all_of(digits.begin(), digits.end(), isHexDigit)) {
            state = State::Bad;
            return;
        }
        left = digits.toLongLong(nullptr, 16);
        state = left == 0 ? State::Trailer : State::Data;
    }

    State state = State::SizeLine;
    QByteArray line;
    qint64 left = 0;
    qint64 carried = 0; // data bytes, without the framing
    qint64 trailerBytes = 0;
};

RequestMeter::RequestMeter(QTcpSocket *socket, CappedTcpServer *server)
    : QObject(socket)
    , m_socket(socket)
    , m_server(server)
    , m_activity(server->tick())
{
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, &RequestMeter::onTimeout);
    connect(socket, &QTcpSocket::readyRead, this, &RequestMeter::onReadyRead);
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_server)
            m_activity = m_server->tick();
        // An answer going out keeps its connection from counting as idle.
        if (m_phase == Phase::Idle && m_server)
            m_timer.start(m_server->limits().keepAliveMs);
    });
    connect(socket, &QTcpSocket::disconnected, this, [this] {
        finishBody();
        m_timer.stop();
        if (m_server)
            m_server->forget(this);
        // The HTTP server leaves a socket with a request begun alive for ever.
        if (m_socket->isTransactionStarted())
            m_socket->commitTransaction();
    });
    // The first head's time runs from the connection's first moment.
    m_timer.start(server->limits().headMs);
}

RequestMeter::~RequestMeter()
{
    finishBody();
    if (m_server)
        m_server->forget(this);
}

bool RequestMeter::mayMakeWay() const
{
    return m_phase != Phase::Upgraded && m_phase != Phase::Closed;
}

RequestMeter::Standing RequestMeter::standing() const
{
    switch (m_phase) {
    case Phase::Opened:
    case Phase::Head:
        // A newcomer has sent nothing yet: among heads, the one silent longest goes.
        return {0, 0, m_activity};
    case Phase::Body:
    case Phase::File:
        return {m_bodyOfAccount ? 3 : 2, m_bodyTaken, m_activity};
    default:
        return {1, 0, m_activity};
    }
}

void RequestMeter::makeWay()
{
    if (m_phase == Phase::Body || m_phase == Phase::File)
        refuse(503);
    else
        shut();
}

void RequestMeter::dropBody(int status)
{
    refuse(status);
}

void RequestMeter::onTimeout()
{
    switch (m_phase) {
    case Phase::Head:
    case Phase::Body:
    case Phase::File:
        refuse(408);
        break;
    case Phase::Upgraded:
    case Phase::Closed:
        break;
    default:
        // Nothing begun, idle between requests, or a refused body not sent in time: no answer
        // is owed.
        shut();
    }
}

void RequestMeter::onReadyRead()
{
    if (m_server)
        m_activity = m_server->tick();
    // An upgraded connection's bytes are the IM service's: only their moment counts here.
    if (m_phase == Phase::Upgraded)
        return;
    if (m_phase == Phase::Discarding) {
        discard();
        return;
    }
    if (m_phase == Phase::File) {
        takeIntoFile();
        return;
    }
    const QByteArray fresh = m_socket->peek(m_socket->bytesAvailable());
    qsizetype at = 0;
    while (at < fresh.size()) {
        if (m_phase == Phase::Body)
            at += countBody(fresh, at);
        else if (m_phase == Phase::Opened || m_phase == Phase::Head || m_phase == Phase::Idle)
            at = takeHead(fresh, at);
        else
            return;
    }
}

// Takes head bytes from `at` on; returns where the rest of `fresh` begins.
qsizetype RequestMeter::takeHead(const QByteArray &fresh, qsizetype at)
{
    if (!m_server)
        return fresh.size();
    if (m_phase == Phase::Idle)
        m_timer.start(m_server->limits().headMs);
    m_phase = Phase::Head;
    const qsizetype before = m_head.size();
    m_head += fresh.mid(at);
    // Blank lines between requests are passed over, as the HTTP server does.
    qsizetype skipped = 0;
    while (m_head.startsWith("\r\n")) {
        m_head.remove(0, 2);
        skipped += 2;
    }
    const qsizetype end = m_head.indexOf("\r\n\r\n", std::max<qsizetype>(before - skipped - 3, 0));
    // What follows the head is the body's, and may hold any bytes.
    if (RequestHead::hasBareLineEnd(end < 0 ? m_head : m_head.left(end + 4),
                                    before - skipped - 1)) {
        refuse(400);
        return fresh.size();
    }
    if (end < 0 || end + 4 > CappedTcpServer::kMaxHeadBytes) {
        if (m_head.size() > CappedTcpServer::kMaxHeadBytes)
            refuse(431);
        return fresh.size();
    }
    m_head.truncate(end + 4);
    const qsizetype headEnd = at + m_head.size() + skipped - before;
    RequestGate *gate = m_server->gate();
    const RequestHead head =
        RequestHead::read(std::exchange(m_head, {}), gate ? gate->upgradePath() : QByteArray());
    if (head.ambiguous) {
        refuse(400);
        return fresh.size();
    }
    if (head.upgrade) {
        if (!m_server->makeRoomToUpgrade(m_socket->peerAddress())) {
            refuse(503);
            return fresh.size();
        }
        // The connection is the IM service's from here; it still counts for its address.
        m_phase = Phase::Upgraded;
        m_timer.stop();
        return fresh.size();
    }
    return admit(head, headEnd) ? headEnd : fresh.size();
}

// True when the body (if any) may come; the head ends at `headEnd` of the fresh bytes.
bool RequestMeter::admit(const RequestHead &head, qsizetype headEnd)
{
    if (head.contentLength > m_server->limits().maxBodyBytes) {
        refuse(413);
        return false;
    }
    RequestGate *gate = m_server->gate();
    QString folder;
    const int fileStatus = gate ? gate->fileBody(head, &folder) : 0;
    if (fileStatus != 0 && fileStatus != 200) {
        refuseBody(head, fileStatus, headEnd);
        return false;
    }
    // A file is taken by its announced length.
    if (fileStatus == 200 && head.chunked) {
        refuse(411);
        return false;
    }
    const bool chunked = head.chunked;
    if (!chunked && head.contentLength <= 0 && fileStatus == 0) {
        requestDone();
        return true;
    }
    const QByteArray account =
        head.bearer.isEmpty() || !gate ? QByteArray() : gate->accountOf(head.bearer);
    const bool large = chunked || head.contentLength > CappedTcpServer::kMaxOpenBodyBytes;
    if ((large || fileStatus == 200) && account.isEmpty()) {
        refuseBody(head, 401, headEnd);
        return false;
    }
    if (!m_server->budget().begin(this, account)) {
        refuseBody(head, 429, headEnd);
        return false;
    }
    m_inBody = true;
    m_bodyOfAccount = !account.isEmpty();
    m_bodyTaken = 0;
    m_phase = Phase::Body;
    m_timer.start(m_server->limits().bodyMs);
    m_bodyLeft = chunked ? -1 : head.contentLength;
    m_chunks.reset(chunked ? new Chunks : nullptr);
    if (fileStatus == 200)
        return takeOver(head, folder, headEnd);
    if (m_bodyLeft == 0) {
        finishBody();
        requestDone();
    }
    return true;
}

// A client still sending its body would lose an answer to the reset of a connection closed
// under it: the body is read and dropped, within the body's time, and then the connection
// closes. A body of unknown length is not waited for.
void RequestMeter::refuseBody(const RequestHead &head, int status, qsizetype headEnd)
{
    if (head.chunked || head.contentLength <= 0) {
        refuse(status);
        return;
    }
    takeFromHttpServer(headEnd);
    m_socket->write(refusal(status));
    m_phase = Phase::Discarding;
    m_timer.start(m_server->limits().bodyMs);
    m_discardLeft = head.contentLength;
    discard();
}

void RequestMeter::discard()
{
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    while (m_discardLeft > 0 && m_socket->bytesAvailable() > 0)
        m_discardLeft -= m_socket->skip(std::min(m_discardLeft, m_socket->bytesAvailable()));
    if (m_discardLeft > 0)
        return;
    m_phase = Phase::Closed;
    m_timer.stop();
    disconnect(m_socket, &QIODevice::readyRead, this, nullptr);
    m_socket->disconnectFromHost();
}

// From here on this meter reads the connection, and the HTTP server nothing more of it.
void RequestMeter::takeFromHttpServer(qsizetype headEnd)
{
    QObject::disconnect(m_socket, &QIODevice::readyRead, m_server->parent(), nullptr);
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    m_socket->read(headEnd); // the head's last bytes, which only this meter looked at
}

// How many of the fresh bytes from `at` on belong to the body under way, charged as they come.
qsizetype RequestMeter::countBody(const QByteArray &fresh, qsizetype at)
{
    const qsizetype available = fresh.size() - at;
    qsizetype taken = 0;
    bool done = false;
    if (m_chunks) {
        taken = m_chunks->take(fresh.constData() + at, available);
        if (m_chunks->state == Chunks::State::Bad) {
            refuse(400);
            return available;
        }
        if (m_chunks->carried > m_server->limits().maxBodyBytes) {
            refuse(413);
            return available;
        }
        done = m_chunks->state == Chunks::State::Done;
    } else {
        taken = qsizetype(std::min<qint64>(m_bodyLeft, available));
        m_bodyLeft -= taken;
        done = m_bodyLeft == 0;
    }
    m_bodyTaken += taken;
    // The framing of a chunked body is held with its data.
    if (!m_server->budget().charge(this, taken)) {
        refuse(503);
        return available;
    }
    if (done) {
        finishBody();
        requestDone();
    }
    return taken;
}

// The body goes to a file: the HTTP server reads nothing more of this connection.
bool RequestMeter::takeOver(const RequestHead &head, const QString &folder, qsizetype headEnd)
{
    takeFromHttpServer(headEnd);
    m_phase = Phase::File;
    m_file = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/upload-XXXXXX"));
    if (!m_file->open()) {
        refuse(507);
        return false;
    }
    m_fileHead = head;
    takeIntoFile();
    return false;
}

void RequestMeter::takeIntoFile()
{
    // Should the HTTP server still read this socket, the transaction it begins would keep
    // every byte in memory.
    if (m_socket->isTransactionStarted())
        m_socket->commitTransaction();
    while (m_bodyLeft > 0 && m_socket->bytesAvailable() > 0) {
        const QByteArray chunk = m_socket->read(std::min(m_bodyLeft, kFileChunkBytes));
        if (m_file->write(chunk) != chunk.size()) {
            refuse(507);
            return;
        }
        m_bodyLeft -= chunk.size();
        m_inFile += chunk.size();
        m_bodyTaken += chunk.size();
        if (m_server)
            m_server->countFileBytes(chunk.size());
    }
    if (m_bodyLeft > 0)
        return;
    finishBody();
    m_phase = Phase::Closed;
    disconnect(m_socket, &QIODevice::readyRead, this, nullptr);
    // Whatever follows the body is not read: the connection closes after the answer.
    if (m_server && m_server->gate() && m_file->flush())
        m_server->gate()->answerFileBody(m_fileHead, *m_file, m_socket);
    m_file.reset();
    m_socket->disconnectFromHost();
}

void RequestMeter::requestDone()
{
    m_phase = Phase::Idle;
    m_timer.start(m_server->limits().keepAliveMs);
}

void RequestMeter::finishBody()
{
    if (!m_inBody)
        return;
    m_inBody = false;
    m_chunks.reset();
    if (m_server) {
        m_server->budget().end(this);
        m_server->countFileBytes(-m_inFile);
    }
    m_inFile = 0;
}

void RequestMeter::refuse(int status)
{
    if (m_phase == Phase::Closed)
        return;
    if (m_server)
        QObject::disconnect(m_socket, &QIODevice::readyRead, m_server->parent(), nullptr);
    m_socket->write(refusal(status));
    m_socket->flush();
    shut();
}

// Closes the connection; what is buffered goes with it, before the HTTP server reads it.
void RequestMeter::shut()
{
    if (m_phase == Phase::Closed)
        return;
    m_phase = Phase::Closed;
    finishBody();
    m_file.reset();
    m_timer.stop();
    if (m_server) {
        QObject::disconnect(m_socket, &QIODevice::readyRead, m_server->parent(), nullptr);
        m_server->forget(this);
    }
    disconnect(m_socket, nullptr, this, nullptr);
    m_socket->abort();
}
