/*
 * Catches a left press on a watched pill, looks up the view around it and emits that view's
 * callRecordRedial with the call type fixed at construction.
 */
#include "chatview/CallClickFilter.h"

#include "chatview/MediaPill.h"
#include "chatview/MessageDisplayWidget.h"

CallClickFilter::CallClickFilter(bool isVideo, QObject *parent)
    : QObject(parent)
    , isVideo(isVideo)
{}

bool CallClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!mediapill::isLeftPress(event))
        return QObject::eventFilter(watched, event);
    if (MessageDisplayWidget *view = mediapill::enclosingView(watched))
        emit view->callRecordRedial(isVideo);
    return true;
}
