/*
 * Builds the bubble of a call record as a row of widgets. An icon and a status text go into a
 * pill, the pill gets a click filter, and pill and avatar form the row handed to addMessageRow().
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/CallClickFilter.h"
#include "chatview/MediaPill.h"
#include "chatview/MediaRules.h"
#include "core/Paths.h"

#include <QLabel>
#include <QLayout>

void MessageDisplayWidget::addCallRecordBubble(const BubbleSpec &rowSpec)
{
    auto *icon = new QLabel;
    icon->setFixedSize(16, 16);
    icon->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    callpill::fillIcon(icon, rowSpec.callIsVideo,
                       paths::iconPath(callpill::iconFileName(rowSpec.callIsVideo)));
    QLabel *text = mediapill::makeLabel(
        callpill::statusText(rowSpec.callStatus, rowSpec.callSeconds, rowSpec.isSelf), 13);
    QWidget *pill = mediapill::makePill(rowSpec.isSelf, icon, text, 0);
    pill->installEventFilter(new CallClickFilter(rowSpec.callIsVideo, this));

    QWidget *row = bubblerow::makeRow(pill, createAvatarLabel(rowSpec), rowSpec.isSelf, rowSpec.msgId);
    // Pinned only now, with pill and avatar in the row, so the hint covers both.
    row->setFixedHeight(row->sizeHint().height());
    addMessageRow(row, rowSpec);
}
