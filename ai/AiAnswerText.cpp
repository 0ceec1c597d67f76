#include "ai/AiAnswerText.h"

AiAnswerText::AiAnswerText(std::function<void(const QString &)> show, QObject *parent)
    : QObject(parent)
    , m_show(std::move(show))
{
    m_frame.setSingleShot(true);
    m_frame.setInterval(kFrameMs);
    connect(&m_frame, &QTimer::timeout, this, [this] { m_show(m_text); });
}

void AiAnswerText::clear()
{
    m_frame.stop();
    m_text.clear();
    m_cut = false;
}

void AiAnswerText::append(const QString &fragment)
{
    m_text += fragment;
    if (!m_frame.isActive())
        m_frame.start();
}

QString AiAnswerText::finished()
{
    m_frame.stop();
    if (!m_cut)
        return m_text;
    return m_text.isEmpty() ? cutNotice() : m_text + QLatin1Char('\n') + cutNotice();
}

QString AiAnswerText::cutNotice()
{
    return QStringLiteral("回答过长，已截断");
}
