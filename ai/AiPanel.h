#pragma once

#include <QVariantList>
#include <QVariantMap>
#include <QWidget>

#include <functional>

class AiAnswerText;
class AiStream;
class AiTextView;
class QHBoxLayout;
class QLabel;
class QPushButton;

// The chat page's AI panel: rewrites the text being composed for a scene (a prompt template from
// the back end's dictionary or the built-in list), shows the streamed answer and puts it into
// the chat input on "采用". It listens only to streams it started.
class AiPanel : public QWidget
{
    Q_OBJECT

public:
    // The chat input: its plain text, and replacing it (with the keyboard focus).
    struct Draft
    {
        std::function<QString()> text;
        std::function<void(const QString &)> replace;
    };

    AiPanel(AiStream *stream, Draft draft, QWidget *parent = nullptr);

    void toggleAiPanel();
    void rebuildAiFunctionButtons();
    void requestAiScene(const QVariantMap &item);
    void adoptAiResult();

    QVariantList aiScenes() const { return m_aiScenes; }
    QString aiResultText() const;
    bool aiWaiting() const { return m_aiWaiting; }

private:
    QWidget *buildResultArea();
    QWidget *buildSceneRow();
    void connectService();
    void showResult(const char *colour, const QString &text);
    void onChunk(const QString &text);
    void onEnded(bool failed, const QString &message);

    AiStream *m_stream = nullptr;
    Draft m_draft;
    AiTextView *m_aiResultLabel = nullptr;
    QHBoxLayout *m_sceneLayout = nullptr;
    QPushButton *m_adoptBtn = nullptr;
    QVariantList m_aiScenes;
    // The streamed answer of the panel's latest request.
    AiAnswerText *m_answer = nullptr;
    bool m_aiWaiting = false;
};
