#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

// A streamed answer on its way to the screen: fragments gather here and `show` is handed what
// came since it was last called, at most once a frame, however fast and small they come, so the
// screen adds the new part instead of taking the whole answer again. `fresh` marks the answer's
// first part, which takes the place of what was shown before it. An answer the stream cut at its
// bound ends with a notice behind the text.
class AiAnswerText : public QObject
{
public:
    static constexpr int kFrameMs = 16;

    AiAnswerText(std::function<void(const QString &part, bool fresh)> show, QObject *parent);

    // A new answer: empty, not cut, nothing waiting to be shown.
    void clear();
    void append(const QString &fragment);
    void markCut() { m_cut = true; }
    // The answer's own text, without the notice.
    const QString &text() const { return m_text; }
    bool cut() const { return m_cut; }
    // Shows what is waiting now, not at the frame.
    void flush();
    // The answer as it ends on screen: the text, and the notice on a line of its own when it was
    // cut. Nothing is shown after this until the next append.
    QString finished();
    // What the screen still lacks of finished(), after a flush: the notice, when the answer was
    // cut.
    QString tail() const;
    static QString cutNotice();

private:
    std::function<void(const QString &, bool)> m_show;
    QTimer m_frame;
    QString m_text;
    qsizetype m_shown = 0;
    bool m_cut = false;
};
