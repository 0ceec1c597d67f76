#pragma once

#include "core/Palette.h"

// The ranking page's colours: golds, the podium, tabs, cards and chips. Each line declares
// palette::kName and lets style sheets write $name.
#define NUVARIN_RANKING_COLOURS(X)                                                                 \
    X(kRankGold, "#F5D06B")     /* title, coins, countdown, badge */                               \
    X(kRankGoldDeep, "#E8A80C") /* active tab, first place's base */                               \
    X(kRankTabActiveText, "#3A2A00")                                                               \
    X(kRankTab, "#2A2735")                                                                         \
    X(kRankTabText, "#C2C7D2")                                                                     \
    X(kRankTabHover, "#332F42")                                                                    \
    X(kRankActivityCard, "#1c1826")                                                                \
    X(kRankPreOpenCard, "#221F2B")                                                                 \
    X(kRankStaleCard, "#2a2117")                                                                   \
    X(kRankWarm, "#F0B25A") /* stale notice, prize chip text */                                    \
    X(kRankPrizeChip, "#3A2F14")                                                                   \
    X(kRankHint, "#6E7480")                                                                        \
    X(kRankChipText, "#DDE1EA") /* chips, podium initials */                                       \
    X(kRankSilver, "#7E8593")   /* second place's base */                                          \
    X(kRankBronze, "#8A6440")   /* third place's base */                                           \
    X(kRankRingGold, "#E8EAF0")                                                                    \
    X(kRankRingSilver, "#D7DEE8")                                                                  \
    X(kRankRingBronze, "#E0A46B")                                                                  \
    X(kRankPodiumAvatar, "#2E2A38")                                                                \
    X(kRankPlaceOneText, "#5A3E00") /* first place's number, badge text */                         \
    X(kRankPlaceText, "#EDEFF3")                                                                   \
    X(kRankListAvatar, "#2A2E37")                                                                  \
    X(kRankListInitial, "#9AA0AC")                                                                 \
    X(kRankCoins, "#E89B0C") /* a list row's coins */                                              \
    X(kRankMine, "#F59E0B")  /* the user's own place */                                            \
    X(kRankHaloLight, "#FFF3C4")

namespace palette {

NUVARIN_RANKING_COLOURS(NUVARIN_PALETTE_COLOUR)
inline constexpr ColourName kRankingColourNames[] = {NUVARIN_RANKING_COLOURS(NUVARIN_PALETTE_NAME)};
inline const bool kRankingColoursRegistered = registerColours(kRankingColourNames);

} // namespace palette
