#pragma once

#include "ai/AiEventDecoder.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantList>

class BackendClient;
class QNetworkReply;

// The AI bot stream (chat completions answered as server-sent events) and the AI panel's scene
// dictionary. One stream for the whole program: a start ends the running one without a signal.
// `owner` is the feature that starts it; the stream signals speak for owner() until the next
// start.
class AiStream : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(AiStream)

public:
    // How long one answer may take in all.
    static constexpr int kAnswerDeadlineMs = 120000;
    // The most of the stream one read takes (the reply holds no more), so one read decodes a
    // few hundred events at most, however fast they come (a slow build included).
    static constexpr qint64 kReadChunkBytes = 16 * 1024;

    explicit AiStream(BackendClient *backend, QObject *parent = nullptr);

    void start(const QString &prompt, QObject *owner = nullptr);
    void abort();
    QObject *owner() const { return m_starter; }
    // The chat AI panel's scenes from the back end's dictionary; answered by aiDictListLoaded.
    void fetchScenes();

    // The bot's origin ("scheme://host[:port]") and key; empty means the build setting. The key
    // is never logged.
    QString botOrigin() const { return m_botOrigin; }
    QString botKey() const { return m_botKey; }
    void setBot(const QString &origin, const QString &key);

signals:
    void aiDictListLoaded(const QVariantList &items);
    void aiStreamChunk(const QString &text);
    // The answer passed its bound (AiEventDecoder): the stream was ended after its last chunk
    // and aiStreamFinished follows.
    void aiStreamTruncated();
    void aiStreamFinished();
    void aiStreamError(const QString &message);
    // A running stream was ended by abort() or by a later start; owner() still names the
    // feature that started it.
    void aiStreamAborted();

private:
    friend class NimService; // binds its named fields to this state

    void parse();
    void finish(QNetworkReply *reply);
    void endLong();

    BackendClient *const m_backend;
    // The running reply, its decoder (the bytes not yet cut into lines and the answer's bounds),
    // the feature that started the latest stream and how long one answer may take in all.
    QNetworkReply *m_reply = nullptr;
    AiEventDecoder m_decoder;
    QPointer<QObject> m_starter;
    int m_deadlineMs = kAnswerDeadlineMs;
    QString m_botOrigin;
    QString m_botKey;
};
