#pragma once

#include "core/Records.h"

#include <QList>
#include <QObject>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>

class BackendClient;

// One page of a conversation's history: at most `limit` messages older than `beforeMs` (ms since
// the epoch), from the local log or, when `online`, from the server.
struct HistoryPageQuery
{
    QString conversationId;
    bool isTeam = false;
    int limit = 0;
    qint64 beforeMs = 0;
    bool online = false;
};

// What summaries read of the IM layer.
struct SummariesSeams
{
    // Whether the read worked, and the page, newest first.
    using PageAnswer = std::function<void(bool ok, const QList<MessageInfo> &page)>;
    // Asks for one page; `answer` runs once, on the GUI thread. False, and no answer, while no one
    // is signed in to the IM layer.
    std::function<bool(const HistoryPageQuery &query, const PageAnswer &answer)> readHistoryPage =
        [](const HistoryPageQuery &, const PageAnswer &) { return false; };
    // The name a sender's lines in a team's transcript go under; empty when none is known.
    std::function<QString(const QString &accid)> nameOf = [](const QString &) { return QString(); };
};

// Conversation summaries: the conversation's history, page by page (the local log first, then
// the server), as a plain transcript to the AI application-completion service. One job at a time:
// a new call replaces the running one, whose late answers are dropped.
class Summaries : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY(Summaries)

public:
    Summaries(BackendClient *backend, const SummariesSeams &seams, QObject *parent = nullptr);
    ~Summaries() override;

    // count is kept to 1 ... 1000; peerName labels the peer's lines of a one-to-one conversation.
    // Answers with summaryProgress and summaryFinished.
    void summarize(const QString &conversationId, bool isTeam, int count, const QString &peerName);
    // The conversation the signals currently speak for: the latest job's.
    QString conversationId() const { return m_conversation; }

    // The completion service's origin and key; empty means the build setting. The key is never
    // logged.
    void setCompletionService(const QString &origin, const QString &key);

signals:
    void summaryProgress(const QString &text);
    void summaryFinished(bool success, const QString &result);

private:
    friend class NimService; // binds its named fields to this state

    struct Job
    {
        QString conversationId;
        bool isTeam = false;
        int wantedCount = 1;
        QString peerName;
        qint64 anchorTime = 0; // ms since the epoch: now, then the earliest time taken
        bool useOnline = false;
        int fetchedCount = 0; // every kind, duplicates not counted
        QSet<QString> seenIds;
        QList<MessageInfo> messages; // the text messages, as taken (newest first)
    };
    // The history pull, page by page, then the transcript and the completion request.
    void fetchNextPage();
    void collect(const QList<MessageInfo> &page, bool ok, int requested, bool online);
    void buildTranscript();
    void requestCompletion(const QString &transcript);

    BackendClient *const m_backend;
    const SummariesSeams m_seams;
    QString m_completionOrigin;
    QString m_completionKey;
    // The job's conversation and a number that tells a replaced job's late steps apart
    QString m_conversation;
    quint64 m_job = 0;
    std::unique_ptr<Job> m_running; // null while no summary collects
};
