#pragma once

#include <QWidget>

class AiStream;
class QButtonGroup;
class QNetworkAccessManager;
class QPlainTextEdit;
class QPushButton;

// Rewrites a text for a chosen recipient with one request to the AI bot (not streamed) and hands
// the result on: "use" puts it on the clipboard and asks the window to fill the chat input.
class AiTextAssistantPage : public QWidget
{
    Q_OBJECT

public:
    // A non-streamed answer is silent while it is written: the page waits this long for it.
    static constexpr int kReplyTimeoutMs = 120000;

    explicit AiTextAssistantPage(AiStream *stream, QWidget *parent = nullptr);

    void startOptimizing();
    void useResult();
    // Tests only: a shorter time-out for the requests sent from now on.
    void setReplyTimeout(int ms) { m_replyTimeoutMs = ms; }

signals:
    void backRequested();
    // The rewritten text is on the clipboard; the chat input may take it.
    void useRequested(const QString &text);

private:
    QWidget *buildHeader();
    QWidget *buildContent();
    QWidget *buildSceneRow();
    void finishReply(int error, const QString &errorText, int status, const QByteArray &body);
    void showResult(const QString &text, bool usable);

    AiStream *m_stream = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QPlainTextEdit *m_input = nullptr;
    QPlainTextEdit *m_result = nullptr;
    QButtonGroup *m_scenes = nullptr;
    QPushButton *m_startButton = nullptr;
    QPushButton *m_useButton = nullptr;
    int m_replyTimeoutMs = kReplyTimeoutMs;
};
