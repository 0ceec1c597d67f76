/*
 * Builds the pill that voice and call rows share, and helps their click filters tell a left press
 * and find the view it belongs to.
 */
#include "chatview/MediaPill.h"

#include "chatview/MediaRules.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QWidget>

namespace mediapill {

// The layout makes mark and text children of the pill. The pill itself has no parent, so the
// caller must place it in a layout or delete it.
QWidget *makePill(bool isSelf, QWidget *mark, QLabel *text, int textStretch)
{
    auto *pill = new QWidget;
    pill->setFixedHeight(voicepill::kHeight);
    pill->setStyleSheet(QStringLiteral("QWidget { background-color: %1; border-radius: 8px; }")
                            .arg(QLatin1String(isSelf ? palette::kAccent : palette::kField)));
    pill->setCursor(Qt::PointingHandCursor);
    auto *layout = new QHBoxLayout(pill);
    layout->setContentsMargins(12, 8, 12, 8);
    layout->setSpacing(6);
    if (isSelf) {
        layout->addWidget(text, textStretch);
        layout->addWidget(mark);
    } else {
        layout->addWidget(mark);
        layout->addWidget(text, textStretch);
    }
    return pill;
}

QLabel *makeLabel(const QString &text, int fontSize)
{
    auto *label = new QLabel(text);
    // The pill's QWidget rule reaches its children too; without a transparent background the label
    // would paint its own rounded box.
    label->setStyleSheet(
        QStringLiteral("QLabel { color: white; font-size: %1px; background: transparent; }")
            .arg(fontSize));
    return label;
}

// The type is checked before the cast, since other events are not QMouseEvents.
bool isLeftPress(const QEvent *event)
{
    return event->type() == QEvent::MouseButtonPress &&
           static_cast<const QMouseEvent *>(event)->button() == Qt::LeftButton;
}

MessageDisplayWidget *enclosingView(QObject *watched)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    // Starts at the parent; null when the object is no widget or stands outside a view.
    for (QWidget *w = widget ? widget->parentWidget() : nullptr; w; w = w->parentWidget()) {
        if (auto *view = qobject_cast<MessageDisplayWidget *>(w))
            return view;
    }
    return nullptr;
}

} // namespace mediapill
