#pragma once

#include "devserver/BodyBudget.h"
#include "devserver/RequestHead.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>
#include <tuple>

class CappedTcpServer;
class QTcpSocket;
class QTemporaryFile;

// Follows one connection from its first moment, each byte before the HTTP server reads it: the
// head is copied aside as it comes and read one way, the body only counted (or taken into a file
// for a file route). A connection without a whole head in time, or idle past the keep-alive
// limit between requests, is closed.
class RequestMeter : public QObject, public BodyBudget::Holder
{
public:
    RequestMeter(QTcpSocket *socket, CappedTcpServer *server);
    ~RequestMeter() override;

    // Whether this connection may be closed to make way for a newer one: any but one the HTTP
    // server upgraded, which makes way only for another upgrade.
    bool mayMakeWay() const;
    bool isUpgraded() const { return m_phase == Phase::Upgraded; }
    const QTcpSocket *socket() const { return m_socket; }
    // How far the connection has proved itself; the lowest makes way first. Its kind first (no
    // whole head yet; between requests; a body without a token; a body of an account), then the
    // body's bytes taken, then how long ago it last moved a byte: trickling a head buys no place
    // before an upload under way.
    struct Standing
    {
        int kind = 0;
        qint64 progress = 0;
        quint64 activity = 0;
        bool operator<(const Standing &other) const
        {
            return std::tie(kind, progress, activity) <
                   std::tie(other.kind, other.progress, other.activity);
        }
    };
    Standing standing() const;
    // When it last moved a byte, by the server's tick().
    quint64 lastActivity() const { return m_activity; }
    void makeWay();
    void dropBody(int status) override;

private:
    enum class Phase { Opened, Head, Body, Idle, Discarding, File, Upgraded, Closed };

    void onReadyRead();
    void onTimeout();
    qsizetype takeHead(const QByteArray &fresh, qsizetype at);
    bool admit(const RequestHead &head, qsizetype headEnd);
    void refuseBody(const RequestHead &head, int status, qsizetype headEnd);
    void discard();
    void takeFromHttpServer(qsizetype headEnd);
    qsizetype countBody(const QByteArray &fresh, qsizetype at);
    bool takeOver(const RequestHead &head, const QString &folder, qsizetype headEnd);
    void takeIntoFile();
    void requestDone();
    void finishBody();
    void refuse(int status);
    void shut();

    QTcpSocket *m_socket;
    QPointer<CappedTcpServer> m_server;
    QTimer m_timer;
    Phase m_phase = Phase::Opened;
    quint64 m_activity = 0;
    QByteArray m_head;
    bool m_inBody = false;
    bool m_bodyOfAccount = false;
    qint64 m_bodyTaken = 0;
    qint64 m_bodyLeft = 0; // -1: chunked
    struct Chunks;
    std::unique_ptr<Chunks> m_chunks;
    qint64 m_discardLeft = 0;               // of a refused body
    std::unique_ptr<QTemporaryFile> m_file; // unnamed until kept: nothing is left after a crash
    qint64 m_inFile = 0;
    RequestHead m_fileHead;
};
