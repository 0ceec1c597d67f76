#pragma once

#include "core/Palette.h"

// The calendar page's and its dialogs' colours (cards, borders and muted texts are the Discover
// page's). Each line declares palette::kName and lets style sheets write $name.
#define NUVARIN_CALENDAR_COLOURS(X)                                                                \
    X(kCalendarDone, "#10B981")        /* done tick, the empty state's icon */                     \
    X(kCalendarRemind, "#F59E0B")      /* the "提醒" tag */                                      \
    X(kCalendarWorkday, "#9CA3AF")     /* the "班" badge */                                       \
    X(kCalendarSubtle, "#94A3B8")      /* open tick, done titles, sub-lines */                     \
    X(kCalendarNote, "#64748B")        /* notes, weekday captions */                               \
    X(kCalendarNewHover, "#5f8bff")    /* the "＋ 新建" button hovered */                       \
    X(kCalendarOffDay, kBadgeRemove)   /* "休", festivals, errors */                              \
    X(kCalendarFallback, kBadgeAdd)    /* a task colour unreadable */                              \
    X(kCalendarSegment, kDiscoverRule) /* the mode switch */                                       \
    X(kCalendarModeActive, kDiscoverScrollHandle)                                                  \
    X(kCalendarCheckBorder, kDiscoverScrollHandleHover)

namespace palette {

NUVARIN_CALENDAR_COLOURS(NUVARIN_PALETTE_COLOUR)
inline constexpr ColourName kCalendarColourNames[] = {
    NUVARIN_CALENDAR_COLOURS(NUVARIN_PALETTE_NAME)};
inline const bool kCalendarColoursRegistered = registerColours(kCalendarColourNames);

// The colours offered to a new calendar, stored as RRGGBB; the last is chosen at first.
inline constexpr const char *const kCalendarSwatches[] = {"6366F1", "10B981", "F59E0B", "EF4444",
                                                          "8B5CF6", "EC4899", "14B8A6", "3B82F6"};

} // namespace palette
