#pragma once

#include <QByteArray>
#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QQueue>

namespace testsupport {

// The outcome of one scripted request: any Qt network error, any HTTP status (0 = none), a body,
// or a reply that stays open until finishPending().
struct ScriptedResponse
{
    QNetworkReply::NetworkError error = QNetworkReply::NoError;
    int httpStatus = 200;
    QByteArray body;
    bool neverFinish = false;

    static ScriptedResponse json(const QJsonObject &object, int httpStatus = 200);
    static ScriptedResponse networkError(QNetworkReply::NetworkError error);
    static ScriptedResponse httpError(int httpStatus, QNetworkReply::NetworkError error,
                                      const QByteArray &body = QByteArray());
    static ScriptedResponse pending();
};

struct SentRequest
{
    QNetworkAccessManager::Operation operation;
    QNetworkRequest request;
    QByteArray body;
    QString path() const { return request.url().path(); }
};

// A network manager whose replies come from a script keyed by the end of the URL path: for the
// failures no real server produces. Unscripted paths answer HTTP 404.
class ScriptedNetworkManager : public QNetworkAccessManager
{
    Q_OBJECT

public:
    explicit ScriptedNetworkManager(QObject *parent = nullptr);

    // Answers every later request to the path.
    void respond(const QString &pathSuffix, const ScriptedResponse &response);
    // Answers the next request to the path once, before any respond() script.
    void enqueue(const QString &pathSuffix, const ScriptedResponse &response);
    // Finishes every reply still open with `response`.
    void finishPending(const ScriptedResponse &response);

    QList<SentRequest> sent;
    int countSent(const QString &pathSuffix) const;

signals:
    void requestSent(const QString &path);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    ScriptedResponse take(const QString &path);

    QHash<QString, QQueue<ScriptedResponse>> queued;
    QHash<QString, ScriptedResponse> standing;
    QList<QPointer<QNetworkReply>> open;
};

} // namespace testsupport
