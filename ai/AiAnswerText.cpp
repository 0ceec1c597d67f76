/*
 * Collects a streamed answer and hands on only the part not yet shown. m_shown is the length
 * already handed over, so flush() passes m_text from there to its end. Call clear() before each
 * answer, or the old text and cut mark carry over.
 */
#include "ai/AiAnswerText.h"

AiAnswerText::AiAnswerText(std::function<void(const QString &, bool)> show, QObject *parent)
    : QObject(parent)
    , m_show(std::move(show))
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, &AiAnswerText::flush);
}

void AiAnswerText::clear()
{
    m_frame.stop();
    m_text.clear();
    m_shown = 0;
    m_cut = false;
}

void AiAnswerText::append(const QString &fragment)
{
    m_text += fragment;
    // A running timer is left alone: restarting it with each fragment would put off the display
    // for as long as fragments kept coming.
    if (!m_frame.isActive())
        m_frame.start();
}

void AiAnswerText::flush()
{
    m_frame.stop();
    if (m_shown == m_text.size())
        return;
    const bool fresh = m_shown == 0;
    const qsizetype from = m_shown;
    // Moved before the call, so a flush from inside m_show can't repeat the part.
    m_shown = m_text.size();
    m_show(m_text.mid(from), fresh);
}

QString AiAnswerText::finished()
{
    m_frame.stop();
    if (!m_cut)
        return m_text;
    return m_text.isEmpty() ? cutNotice() : m_text + QLatin1Char('\n') + cutNotice();
}

QString AiAnswerText::tail() const
{
    if (!m_cut)
        return QString();
    return m_text.isEmpty() ? cutNotice() : QLatin1Char('\n') + cutNotice();
}

QString AiAnswerText::cutNotice()
{
    return QStringLiteral("回答过长，已截断");
}
