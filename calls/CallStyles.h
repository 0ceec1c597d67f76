#pragma once

#include <QString>

// Style sheets of the call window's and the incoming-call dialog's buttons.
namespace callstyles {

QString normalButton();  // a toggle at rest
QString activeButton();  // a switched-on speaker, a muted microphone, a camera switched off
QString hangupButton();  // the call window's hang-up and the incoming dialog's reject
QString answerButton();  // the incoming dialog's answer
QString minimiseButton();
QString callBar();       // the floating call bar on the main window
QString caption();       // the label under a round button

} // namespace callstyles
