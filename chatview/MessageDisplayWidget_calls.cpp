#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/CallClickFilter.h"
#include "chatview/MediaPill.h"
#include "chatview/MediaRules.h"
#include "core/Paths.h"

#include <QLabel>
#include <QLayout>

void MessageDisplayWidget::appendCallRecord(bool isVideo, int status, int duration, bool isSelf,
                                            const QDateTime &time, bool showTime,
                                            const QString &senderName, const QString &avatarUrl,
                                            const QString &msgId)
{
    beginAppend(time, showTime);
    addCallRecordBubble(isVideo, status, duration, isSelf, senderName, avatarUrl, msgId);
    afterAppend(isSelf);
}

void MessageDisplayWidget::addCallRecordBubble(bool isVideo, int status, int duration, bool isSelf,
                                               const QString &senderName, const QString &avatarUrl,
                                               const QString &msgId)
{
    auto *icon = new QLabel;
    icon->setFixedSize(16, 16);
    icon->setStyleSheet(QStringLiteral("QLabel { background: transparent; }"));
    callpill::fillIcon(icon, isVideo, paths::iconPath(callpill::iconFileName(isVideo)));
    QLabel *text = mediapill::makeLabel(callpill::statusText(status, duration, isSelf), 13);
    QWidget *pill = mediapill::makePill(isSelf, icon, text, 0);
    pill->installEventFilter(new CallClickFilter(isVideo, this));

    QWidget *row =
        bubblerow::makeRow(pill, createAvatarLabel(isSelf, senderName, avatarUrl), isSelf, msgId);
    row->setFixedHeight(row->sizeHint().height());
    addRowWidget(row);
}
