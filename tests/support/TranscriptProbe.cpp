/*
 * Lets a test read a transcript through its model and act on it through its viewport. Row readers
 * go through roleOf(), which turns a missing row into an invalid value; the mouse helpers take
 * their point from the message's current bubble geometry and send events to the viewport, where
 * the view handles them.
 */
#include "support/TranscriptProbe.h"

#include "chatview/MessageDisplayWidget.h"
#include "chatview/TranscriptModel.h"

#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>

namespace testsupport {

namespace {

QVariant roleOf(const ShownRow &row, int role)
{
    // An invalid QVariant converts to an empty string, 0 or false, so the text readers need no
    // check of their own.
    if (!row)
        return {};
    const TranscriptModel *model = row.view->model();
    return model->data(model->index(row.row), role);
}

} // namespace

QStringList transcriptRowIds(const MessageDisplayWidget *view)
{
    QStringList ids;
    const TranscriptModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const TranscriptRow &data = model->rowAt(row);
        // Rows of another type, and messages that have no id yet, are left out, so positions in
        // this list are not model row numbers.
        if (data.type == TranscriptRow::Type::Message && !data.message.msgId.isEmpty())
            ids.append(data.message.msgId);
    }
    return ids;
}

ShownRow transcriptRow(const MessageDisplayWidget *view, const QString &msgId)
{
    // The row number is a snapshot: look the message up again after rows were inserted or removed.
    return {view, view->rowOfMessage(msgId)};
}

QString shownText(const MessageDisplayWidget *view)
{
    QStringList texts;
    const TranscriptModel *model = view->model();
    for (int row = 0; row < model->rowCount(); ++row)
        texts.append(model->data(model->index(row)).toString());
    return texts.join(QLatin1Char('\n'));
}

QString shownText(const ShownRow &row)
{
    return roleOf(row, Qt::DisplayRole).toString();
}

QString senderOf(const ShownRow &row)
{
    return roleOf(row, TranscriptModel::SenderRole).toString();
}

bool showsPicture(const ShownRow &row)
{
    // Checked here because a missing row's kind would convert to 0 and be taken for whichever kind
    // has that value.
    if (!row)
        return false;
    const auto kind = static_cast<BubbleSpec::Kind>(roleOf(row, TranscriptModel::KindRole).toInt());
    return (kind == BubbleSpec::Kind::LocalImage || kind == BubbleSpec::Kind::RemoteImage) &&
           !roleOf(row, TranscriptModel::PlaceholderRole).toBool();
}

QPoint bubbleCentre(const MessageDisplayWidget *view, const QString &msgId)
{
    return view->messageGeometry(msgId).bubble.center();
}

void clickBubble(MessageDisplayWidget *view, const QString &msgId)
{
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, bubbleCentre(view, msgId));
}

void rightClickBubble(MessageDisplayWidget *view, const QString &msgId)
{
    const QPoint point = bubbleCentre(view, msgId);
    QTest::mouseClick(view->viewport(), Qt::RightButton, {}, point);
    // QTest::mouseClick() sends only the press and the release; the context menu event normally
    // comes from the window system's side, so it is sent by hand at the same point.
    QContextMenuEvent menu(QContextMenuEvent::Mouse, point, view->viewport()->mapToGlobal(point));
    QCoreApplication::sendEvent(view->viewport(), &menu);
}

void hoverAt(MessageDisplayWidget *view, const QPoint &point)
{
    QMouseEvent move(QEvent::MouseMove, point, view->viewport()->mapToGlobal(point), Qt::NoButton,
                     Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(view->viewport(), &move);
}

bool scrollSettled(MessageDisplayWidget *view, int timeoutMs)
{
    // The timer is found by its object name. If the view renames it, this returns false at once
    // instead of waiting for the limit.
    const auto *timer = view->findChild<QTimer *>(QStringLiteral("scrollToBottomTimer"));
    if (!timer || !QTest::qWaitFor([timer] { return !timer->isActive(); }, timeoutMs))
        return false;
    // An idle timer does not mean its results were handled; events posted to the view are
    // delivered here before the caller reads it.
    QCoreApplication::sendPostedEvents();
    return true;
}

} // namespace testsupport
