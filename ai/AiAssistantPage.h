#pragma once

#include "ai/AiSessionHistoryDialog.h"

#include <QJsonArray>
#include <QPointer>
#include <QWidget>

class AiAnswerText;
class AiStream;
class AiTextView;
class QLineEdit;
class QScrollArea;
class QTimer;
class QVBoxLayout;

// The Tuppo assistant: questions go to the AI bot stream one at a time and the answer grows in a
// bubble; conversations are kept as sessions in a local file, listed, reopened and deleted in
// the history dialog. The column shows one session's bubbles (widgets, not a model). The page
// listens only to streams it started.
class AiAssistantPage : public QWidget
{
    Q_OBJECT

public:
    // How long a question may wait for the end of its answer.
    static constexpr int kReplyTimeoutMs = 120000;

    explicit AiAssistantPage(AiStream *stream, QWidget *parent = nullptr);

    void startNewAiSession();
    void appendAiAssistantBubble(const QString &role, const QString &text);
    void sendAiAssistantMessage();
    void finishAiAssistantReply();
    void showAiSessionHistoryDialog();
    void refreshAiSessionList();
    void loadAiSession(int index);

    static QString aiSessionsFilePath();
    QJsonArray loadAiSessions() const;
    bool saveAiSessions(const QJsonArray &sessions);

    QJsonArray currentRecords() const { return m_currentRecords; }
    int currentSessionIndex() const { return m_currentSessionIndex; }
    bool waiting() const { return m_waiting; }
    AiSessionHistoryDialog *historyDialog() const { return m_historyDialog; }
    // Tests only: a shorter time-out for the questions sent from now on.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

signals:
    void backRequested();

private:
    QWidget *buildHeader();
    QWidget *buildInputBar();
    void connectService();
    bool ownsStream() const;
    void onChunk(const QString &text);
    // The question ends without an answer: the reply bubble says why, nothing is recorded.
    void failReply(const QString &message);
    void clearColumn();
    void deleteSession(int index);
    void scrollToEnd();

    AiStream *m_stream = nullptr;
    QScrollArea *m_messageArea = nullptr;
    QVBoxLayout *m_messageColumn = nullptr;
    QLineEdit *m_input = nullptr;
    QPointer<AiSessionHistoryDialog> m_historyDialog;
    QPointer<AiTextView> m_replyBubble;
    QTimer *m_replyTimer = nullptr;
    QJsonArray m_currentRecords;
    int m_currentSessionIndex = -1;
    AiAnswerText *m_answer = nullptr;
    bool m_waiting = false;
    // The column is at its end: as it grows (a bubble's new line, laid out after the piece that
    // brought it) the view goes along.
    bool m_followsEnd = true;
    int m_replyTimeoutMs = kReplyTimeoutMs;
};
