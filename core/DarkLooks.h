#pragma once

#include <QString>

// What the dark pages draw alike beyond the palette's colours: tool tips, check boxes and emoji
// shown on their own.
namespace darklooks {

// The program's tool tips, for palette::sheet: light text on a dark card. A widget whose sheet (or
// a parent's) styles every widget under it styles its tip too, so such a widget carries this rule.
inline constexpr char kToolTipSheet[] =
    "QToolTip { background-color: $field; color: $menuText; border: 1px solid $menuBorder; "
    "border-radius: 6px; padding: 6px 8px; font-size: 12px; }";

// The colour emoji font, which start-up puts behind the CJK family. Emoji shown on their own ask
// for it first: the CJK and Latin fonts draw some emoji (a sun, a cloud, faces) in black.
inline constexpr char kEmojiFontFamily[] = "Noto Color Emoji";

// The QCheckBox::indicator rules, to append to a page's sheet. A sheet's own indicator rules draw
// neither box nor tick; these give the box a light frame unchecked and a white tick on the accent
// checked. An item view's check boxes take the same rules under the view's class (`owner`).
QString checkBoxIndicators(const QString &owner = QStringLiteral("QCheckBox"));

} // namespace darklooks
