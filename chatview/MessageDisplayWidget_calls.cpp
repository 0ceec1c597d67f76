#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/CallClickFilter.h"
#include "chatview/MediaPill.h"
#include "chatview/MediaRules.h"
#include "core/Paths.h"

#include <QLabel>
#include <QLayout>

void MessageDisplayWidget::addCallRecordBubble(const BubbleSpec &spec)
{
    auto *icon = new QLabel;
    icon->setFixedSize(16, 16);
    icon->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    callpill::fillIcon(icon, spec.callIsVideo,
                       paths::iconPath(callpill::iconFileName(spec.callIsVideo)));
    QLabel *text = mediapill::makeLabel(
        callpill::statusText(spec.callStatus, spec.callSeconds, spec.isSelf), 13);
    QWidget *pill = mediapill::makePill(spec.isSelf, icon, text, 0);
    pill->installEventFilter(new CallClickFilter(spec.callIsVideo, this));

    QWidget *row = bubblerow::makeRow(pill, createAvatarLabel(spec), spec.isSelf, spec.msgId);
    row->setFixedHeight(row->sizeHint().height());
    addMessageRow(row, spec);
}
