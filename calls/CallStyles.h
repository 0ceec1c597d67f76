#pragma once

#include "core/Palette.h"

#include <QString>

// Style sheets of the call window's and the incoming-call dialog's buttons.
namespace callstyles {

QString normalButton(); // a toggle at rest
QString activeButton(); // a switched-on speaker, a muted microphone, a camera switched off
QString hangupButton(); // the call window's hang-up and the incoming dialog's reject
QString answerButton(); // the incoming dialog's answer
QString minimiseButton();
QString callBar(); // the floating call bar on the main window
QString caption(); // the label under a round button

} // namespace callstyles

// The call window's, the floating call bar's and the incoming-call dialog's colours. Each line
// declares palette::kName and lets style sheets write $name.
#define NUVARIN_CALL_COLOURS(X)                                                                    \
    X(kCallBackground, kField)                                                                     \
    X(kCallTile, kPane)        /* remote view and local preview */                                 \
    X(kCallButton, kSwitchOff) /* round buttons at rest, avatar */                                 \
    X(kCallButtonHover, "#343846")                                                                 \
    X(kCallButtonPressed, "#22252e")                                                               \
    X(kCallActive, kMenuText) /* a switched-on toggle */                                           \
    X(kCallName, "#F0F0F0")   /* peer's name; active toggle hovered */                             \
    X(kCallActivePressed, "#C8C8C8")                                                               \
    X(kCallHangup, kToastError)                                                                    \
    X(kCallHangupHover, "#FF5C5C")                                                                 \
    X(kCallHangupPressed, "#D63030")                                                               \
    X(kCallAnswer, "#34C759")                                                                      \
    X(kCallAnswerHover, "#4CD964")                                                                 \
    X(kCallAnswerPressed, "#28A745")                                                               \
    X(kCallBar, kAccent)                                                                           \
    X(kCallBarHover, kAvatarButtonHover)                                                           \
    X(kCallVideoOn, "#000000")                                                                     \
    X(kCallVideoOffText, "#555555")                                                                \
    X(kCallRing, "rgba(77,208,138,0.5)")                                                           \
    X(kCallRingFaint, "rgba(77,208,138,0.3)")                                                      \
    X(kCallTileBorder, kSeparator)                                                                 \
    X(kCallBorder, kMenuBorder)                                                                    \
    X(kCallBorderHover, "rgba(255,255,255,0.18)")                                                  \
    X(kCallMinimize, kOverlaySubtle)                                                               \
    X(kCallMinimizeHover, "rgba(255,255,255,0.16)")                                                \
    X(kCallHint, "rgba(255,255,255,0.3)") /* tile texts */                                         \
    X(kCallStatus, "rgba(255,255,255,0.4)")                                                        \
    X(kCallCaption, "rgba(255,255,255,0.5)")                                                       \
    X(kCallDuration, "rgba(255,255,255,0.7)")                                                      \
    X(kCallMinimizeText, "rgba(255,255,255,0.75)")                                                 \
    X(kCallButtonText, "rgba(255,255,255,0.85)")

namespace palette {

NUVARIN_CALL_COLOURS(NUVARIN_PALETTE_COLOUR)
inline constexpr ColourName kCallColourNames[] = {NUVARIN_CALL_COLOURS(NUVARIN_PALETTE_NAME)};
inline const bool kCallColoursRegistered = registerColours(kCallColourNames);

} // namespace palette
