/*
 * Builds transcript rows from plain Qt widgets and adds or removes the failure mark on a finished
 * row. makeRow's layout takes over the content and the avatar, and the row's side is noted in its
 * "isSelf" property. setFailureMark later relies on that property and on the fixed order of the
 * layout items. No state is kept elsewhere: whether a row is marked is read from its own children.
 */
#include "chatview/BubbleRow.h"

#include "chatview/BubbleRules.h"
#include "core/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

namespace bubblerow {

// The label has no parent yet, so the caller owns it until a layout such as makeRow's takes it in.
QLabel *makeAvatarLabel()
{
    auto *avatar = new QLabel;
    avatar->setFixedSize(bubble::kAvatarSize, bubble::kAvatarSize);
    avatar->setStyleSheet(QStringLiteral("border-radius: 7px; background-color: %1; color: white; "
                                         "font-size: 12px; font-weight: bold;")
                              .arg(QLatin1String(palette::kAvatarPlaceholder)));
    avatar->setAlignment(Qt::AlignCenter);
    avatar->setProperty("avatarLabel", true);
    return avatar;
}

QLabel *makeSenderLabel(const QString &name)
{
    auto *label = new QLabel(name);
    label->setProperty("senderLabel", true);
    label->setStyleSheet(QStringLiteral("color: %1; font-size: 11px; background: transparent; "
                                        "padding-left: 4px;")
                             .arg(QLatin1String(palette::kTextSecondary)));
    return label;
}

QWidget *makeColumn(int spacing)
{
    auto *column = new QWidget;
    column->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return column;
}

QWidget *makeRow(QWidget *content, QLabel *avatar, bool isSelf, const QString &msgId)
{
    auto *row = new QWidget;
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    // The 3 px above and below add up to bubble::kRowVerticalMargins (6), which
    // bubble::textRowHeight counts into a row's height; change them together.
    layout->setContentsMargins(12, 3, 12, 3);
    layout->setSpacing(8);
    if (isSelf) {
        layout->addStretch();
        layout->addWidget(content);
        layout->addWidget(avatar);
    } else {
        layout->addWidget(avatar);
        layout->addWidget(content);
        layout->addStretch();
    }
    // Without an id the property stays unset, so reading it gives an invalid QVariant.
    if (!msgId.isEmpty())
        row->setProperty("msgId", msgId);
    row->setProperty("isSelf", isSelf);
    return row;
}

} // namespace bubblerow

namespace bubblerow {

namespace {

constexpr int kFailureMarkSize = 16;

QLabel *failureMarkOf(const QWidget *row)
{
    // Only direct children count, so a label of the same name deeper inside the bubble is not
    // taken for the mark.
    return row->findChild<QLabel *>(QLatin1String(kFailureMarkName), Qt::FindDirectChildrenOnly);
}

QLabel *makeFailureMark(QWidget *row)
{
    // The row is the parent from the start, which is what failureMarkOf searches.
    auto *mark = new QLabel(QStringLiteral("!"), row);
    mark->setObjectName(QLatin1String(kFailureMarkName));
    mark->setToolTip(QStringLiteral("发送失败"));
    mark->setAlignment(Qt::AlignCenter);
    mark->setFixedSize(kFailureMarkSize, kFailureMarkSize);
    mark->setStyleSheet(
        palette::sheet("QLabel { background-color: $failure; color: $onAccent; "
                       "border-radius: 8px; font-size: 11px; font-weight: bold; }"));
    return mark;
}

} // namespace

void setFailureMark(QWidget *row, bool failed)
{
    auto *layout = qobject_cast<QHBoxLayout *>(row->layout());
    QLabel *mark = failureMarkOf(row);
    if (!failed) {
        // Deleting null does nothing, so clearing an unmarked row is harmless. Deleting a mark
        // also takes it out of the layout, which puts the bubble back at index 1.
        delete mark;
        return;
    }
    // A row that already has its mark keeps that one, so repeated calls do not stack marks.
    if (mark || !layout || !row->property("isSelf").toBool())
        return;
    // Own rows are stretch, bubble, avatar: the mark goes between the stretch and the bubble.
    layout->insertWidget(1, makeFailureMark(row), 0, Qt::AlignVCenter);
}

bool hasFailureMark(const QWidget *row)
{
    return failureMarkOf(row) != nullptr;
}

} // namespace bubblerow
