/*
 * Sends a connection's answers in order, driven by push() and by the socket's bytesWritten signal,
 * both of which end in writeNext(). An open m_file means a body is still going out, and the next
 * answer waits until that file is read out and the socket is empty.
 */
#include "devserver/AnswerQueue.h"

#include <QFile>
#include <QTcpSocket>

AnswerQueue *AnswerQueue::of(QTcpSocket *socket)
{
    // The queue is the socket's direct child, so a connection finds the same one again and it is
    // destroyed with the socket.
    if (auto *queue = socket->findChild<AnswerQueue *>(QString(), Qt::FindDirectChildrenOnly))
        return queue;
    return new AnswerQueue(socket);
}

AnswerQueue::AnswerQueue(QTcpSocket *socket)
    : QObject(socket)
    , m_socket(socket)
{
    connect(socket, &QTcpSocket::bytesWritten, this, &AnswerQueue::writeNext);
}

AnswerQueue::~AnswerQueue() = default;

void AnswerQueue::push(const QByteArray &head, const QByteArray &body, const QString &file)
{
    // The answer being written has already left m_waiting, so it does not count here.
    if (int(m_waiting.size()) >= kMaxWaiting) {
        m_waiting.clear();
        m_file.reset();
        m_socket->abort();
        return;
    }
    m_waiting.push_back({head + body, file});
    writeNext();
}

void AnswerQueue::writeNext()
{
    for (;;) {
        if (m_file) {
            if (m_socket->bytesToWrite() > kChunkBytes)
                return;
            // An empty read ends the body; the loop then goes on to the next answer.
            const QByteArray chunk = m_file->read(kChunkBytes);
            if (!chunk.isEmpty()) {
                write(chunk);
                return;
            }
            m_file.reset();
        }
        // The next answer goes once the client has taken everything before it.
        if (m_waiting.empty() || m_socket->bytesToWrite() > 0)
            return;
        Answer answer = std::move(m_waiting.front());
        m_waiting.pop_front();
        write(answer.bytes);
        if (!answer.file.isEmpty()) {
            m_file = std::make_unique<QFile>(answer.file);
            if (!m_file->open(QIODevice::ReadOnly)) {
                // The length is announced already: the answer cannot end well.
                m_socket->abort();
                return;
            }
        }
    }
}

void AnswerQueue::write(const QByteArray &bytes)
{
    m_socket->write(bytes);
    emit unsentAfterWrite(m_socket->bytesToWrite());
}
