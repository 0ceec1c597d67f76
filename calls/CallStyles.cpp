/*
 * Builds the style sheets of the call controls: a function hands palette::sheet() a template whose
 * $names stand for palette colours and returns the finished text, keeping no state. The sheets set
 * no width or height, so a border-radius here has to stay half the side the widget is given
 * elsewhere. In the call window that is 28 for a 56 px toggle, 34 for the 68 px hang-up, 14 for
 * the 28 px minimise button and 22 for the 44 px bar.
 */
#include "calls/CallStyles.h"

#include "core/Palette.h"

namespace callstyles {

QString normalButton()
{
    return palette::sheet(
        "QPushButton { background: $callButton; border: 1px solid $callBorder; "
        "border-radius: 28px; color: $callButtonText; font-size: 20px; }"
        "QPushButton:hover { background: $callButtonHover; border-color: $callBorderHover; }"
        "QPushButton:pressed { background: $callButtonPressed; }");
}

// The fill is light, so the text colour turns to the window's background; an icon on this button
// has to be painted dark as well, since a style sheet does not recolour it.
QString activeButton()
{
    return palette::sheet("QPushButton { background: $callActive; border: none; "
                          "border-radius: 28px; color: $callBackground; font-size: 20px; }"
                          "QPushButton:hover { background: $callName; }"
                          "QPushButton:pressed { background: $callActivePressed; }");
}

QString hangupButton()
{
    return palette::sheet("QPushButton { background: $callHangup; border: none; "
                          "border-radius: 34px; color: white; font-size: 26px; }"
                          "QPushButton:hover { background: $callHangupHover; }"
                          "QPushButton:pressed { background: $callHangupPressed; }");
}

QString answerButton()
{
    return palette::sheet("QPushButton { background: $callAnswer; border: none; "
                          "border-radius: 34px; color: white; font-size: 26px; }"
                          "QPushButton:hover { background: $callAnswerHover; }"
                          "QPushButton:pressed { background: $callAnswerPressed; }");
}

QString minimiseButton()
{
    return palette::sheet("QPushButton { background: $callMinimize; border: none; "
                          "border-radius: 14px; color: $callMinimizeText; font-size: 18px; "
                          "font-weight: 700; }"
                          "QPushButton:hover { background: $callMinimizeHover; }");
}

QString callBar()
{
    return palette::sheet("QPushButton { background: $callBar; border: none; border-radius: 22px; "
                          "color: $onAccent; font-size: 13px; font-weight: 600; "
                          "padding: 0 18px; }"
                          "QPushButton:hover { background: $callBarHover; }");
}

QString caption()
{
    return palette::sheet("font-size: 12px; color: $callCaption; background: transparent;");
}

} // namespace callstyles
