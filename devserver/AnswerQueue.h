#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

#include <deque>
#include <memory>

class QFile;
class QTcpSocket;

// The answers of one connection, written one at a time: the next waits until the client has
// taken the one before, and a file's bytes are read from disk as the socket drains, so a client
// that asks and does not read costs an answer, not all it asked for. One that asks on past
// kMaxWaiting unanswered requests is disconnected.
class AnswerQueue : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMaxWaiting = 8;
    // A file's bytes go out this many at a time, the next once the socket holds less than this.
    static constexpr qint64 kChunkBytes = 64 * 1024;

    // The socket's queue, made on first use.
    static AnswerQueue *of(QTcpSocket *socket);

    // `head` is the status line and headers; the body is `body`, or the file at `file` when set.
    void push(const QByteArray &head, const QByteArray &body, const QString &file = {});

signals:
    // After each write: what the socket holds written and not taken by the client.
    void unsentAfterWrite(qint64 bytes);

private:
    explicit AnswerQueue(QTcpSocket *socket);
    ~AnswerQueue() override;
    void writeNext();
    void write(const QByteArray &bytes);

    struct Answer
    {
        QByteArray bytes;
        QString file;
    };
    QTcpSocket *m_socket;
    std::deque<Answer> m_waiting;
    std::unique_ptr<QFile> m_file; // the body being written
};
