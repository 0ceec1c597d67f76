#include "chatview/MessageDisplayWidget.h"

#include "chatview/TranscriptRules.h"

#include <QLabel>
#include <QVBoxLayout>

void MessageDisplayWidget::appendTip(const QString &text, const QDateTime &time, bool showTime)
{
    beginAppend(time, showTime);
    auto *tip = new QLabel(text);
    tip->setAlignment(Qt::AlignCenter);
    tip->setWordWrap(true);
    tip->setStyleSheet(QStringLiteral("color: rgba(255,255,255,0.35); font-size: 12px; "
                                      "background: transparent;padding: 4px 12px;"));
    addRowWidget(tip, Qt::AlignHCenter);
    // While older history goes in at the top, the tip's spacing stays beside it and the reader
    // keeps their place; otherwise a tip always brings the view to the bottom.
    if (inPrependMode()) {
        m_columnLayout->insertSpacing(m_insertIndex++, transcript::kTipSpacing);
        return;
    }
    m_columnLayout->addSpacing(transcript::kTipSpacing);
    scheduleScrollToBottom();
}
