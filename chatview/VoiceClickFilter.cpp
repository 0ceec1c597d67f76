/*
 * Turns a left press on a watched object into playback by the enclosing message view, and leaves
 * other events to the base class.
 */
#include "chatview/VoiceClickFilter.h"

#include "chatview/MediaPill.h"
#include "chatview/MessageDisplayWidget.h"

VoiceClickFilter::VoiceClickFilter(const QString &source, QObject *parent)
    : QObject(parent)
    , source(source)
{}

bool VoiceClickFilter::eventFilter(QObject *watched, QEvent *event)
{
    if (!mediapill::isLeftPress(event))
        return QObject::eventFilter(watched, event);
    if (MessageDisplayWidget *view = mediapill::enclosingView(watched))
        view->playVoice(source);
    return true;
}
