#include "core/DarkLooks.h"

#include "core/Palette.h"
#include "core/Paths.h"

namespace darklooks {

QString checkBoxIndicators()
{
    return palette::sheet("QCheckBox::indicator { width: 14px; height: 14px; border-radius: 4px; "
                          "border: 1px solid $textSecondary; background-color: transparent; }"
                          "QCheckBox::indicator:hover { border: 1px solid $accentLight; }"
                          "QCheckBox::indicator:checked { background-color: $accent; "
                          "border: 1px solid $accent; image: url(%1); }"
                          "QCheckBox::indicator:disabled { border: 1px solid $textMuted; }"
                          "QCheckBox::indicator:checked:disabled { background-color: $disabled; "
                          "border: 1px solid $disabled; }")
        .arg(paths::iconPath(QStringLiteral("icon_check.png")));
}

} // namespace darklooks
