#pragma once

#include <QNetworkAccessManager>

// The service's network manager: every reply it makes carries the bounds of ReplyGuard.h (the
// size cap and the overall deadline; a streamed request has neither) and its transfer time-out is
// set from the start.
class BackendNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit BackendNetworkManager(QObject *parent = nullptr);

    // Tests only: shorter deadlines for the replies made from now on.
    void setDeadlines(int requestMs, int uploadMs);
    // The most bytes one of its capped replies has held at once: however fast an answer comes, a
    // little more than replyguard::kMaxReplyBytes.
    qint64 peakBufferedBytes() const { return m_peakBufferedBytes; }

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    int m_requestDeadlineMs;
    int m_uploadDeadlineMs;
    qint64 m_peakBufferedBytes = 0;
};
