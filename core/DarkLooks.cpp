/*
 * Builds the check box rules for one widget class. At equal weight the later rule wins, so a
 * checked box keeps its accent border under the mouse; a disabled checked box changes colours but
 * keeps the tick from the :checked rule.
 */
#include "core/DarkLooks.h"

#include "core/Palette.h"
#include "core/Paths.h"

namespace darklooks {

QString checkBoxIndicators(const QString &owner)
{
    return palette::sheet("%2::indicator { width: 14px; height: 14px; border-radius: 4px; "
                          "border: 1px solid $textSecondary; background-color: transparent; }"
                          "%2::indicator:hover { border: 1px solid $accentLight; }"
                          "%2::indicator:checked { background-color: $accent; "
                          "border: 1px solid $accent; image: url(%1); }"
                          "%2::indicator:disabled { border: 1px solid $textMuted; }"
                          "%2::indicator:checked:disabled { background-color: $disabled; "
                          "border: 1px solid $disabled; }")
        .arg(paths::iconPath(QStringLiteral("icon_check.png")), owner);
}

} // namespace darklooks
