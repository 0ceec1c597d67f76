#pragma once

#include "core/Palette.h"

// The AI folder's own colours: the AI panel and assistant, the AI circle, the memo and diary cards,
// the AI partner page. Each line declares palette::kName and lets style sheets write $name.
#define NUVARIN_AI_COLOURS(X)                                                                      \
    /* The chat AI panel's answer and its failure text */                                          \
    X(kAiAnswer, "#e6e8ef")                                                                        \
    X(kAiFailure, "#ff6b6b")                                                                       \
    /* The AI panel's hovered scene button; the assistant's bubbles and new-session pill */        \
    X(kAiSceneHover, "#232733")                                                                    \
    X(kAiUserBubble, "#4A9EFF")                                                                    \
    X(kAiBotBubble, "#F0F0F0")                                                                     \
    X(kAiBotBubbleText, "#333333")                                                                 \
    X(kAiNewSession, "#3A6AA0")                                                                    \
    X(kAiTitle, kMenuText) /* the Tuppo assistant's title */                                       \
    /* Memo page: the card's delete link, and hovered */                                           \
    X(kMemoDelete, kAiFailure)                                                                     \
    X(kMemoDeleteHover, kRecording)                                                                \
    /* AI circle page: tabs hovered, authors, their badges, replies, the diary buttons */          \
    X(kCircleTabHover, "#AAAAAA")                                                                  \
    X(kCircleAuthor, "#CCCCCC")                                                                    \
    X(kCircleBadge, kShotConfirm)                                                                  \
    X(kCircleReply, "rgba(255,255,255,0.03)")                                                      \
    X(kDiaryButton, "#8A6A4A")                                                                     \
    X(kDiaryButtonHover, "#A08060")                                                                \
    /* AI partner page: the tag pills, the "+N" label, the chevron and the muted texts (tabs,      \
     * signs, notices); the text assistant's "use" button and its disabled text */                 \
    X(kAiPartnerPill, "rgba(255,255,255,0.08)")                                                    \
    X(kAiPartnerPillText, "#9aa0b0")                                                               \
    X(kAiPartnerMore, kTimeText)                                                                   \
    X(kAiPartnerChevron, kDisabled)                                                                \
    X(kAiPartnerMuted, kSectionTitle)                                                              \
    X(kAiTextUse, kAiTile)                                                                         \
    X(kAiTextUseDisabledText, kCardHint)                                                           \
    /* Local diary: the card's delete link, the editor's chosen mood and weather, buttons */       \
    X(kDiaryDelete, kAiFailure)                                                                    \
    X(kDiaryDeleteHover, "#ff8f8f")                                                                \
    X(kDiaryChecked, "#1f2430")                                                                    \
    X(kDiaryCancel, "#2a2f3a")                                                                     \
    X(kDiaryCancelHover, "#333846")                                                                \
    X(kDiarySaveHover, kWalletPayHover)

namespace palette {

NUVARIN_AI_COLOURS(NUVARIN_PALETTE_COLOUR)
inline constexpr ColourName kAiColourNames[] = {NUVARIN_AI_COLOURS(NUVARIN_PALETTE_NAME)};
inline const bool kAiColoursRegistered = registerColours(kAiColourNames);

// The AI partner cards' tiles, in turn
inline constexpr const char *const kAiPartnerTiles[] = {"#2B7FFF", "#2A7A5A", "#7B68EE", "#E67E22",
                                                        "#E74C3C", "#16A085", "#8E44AD", "#D35400"};

} // namespace palette
