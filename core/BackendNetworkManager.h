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

protected:
    QNetworkReply *createRequest(Operation operation, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    int m_requestDeadlineMs;
    int m_uploadDeadlineMs;
};
