#pragma once

// The design's colours, font family, radii and common heights: the one place they are spelled.
// Style sheets take the names through QLatin1String / QString::fromLatin1; QColor takes them as is.
namespace palette {

// Transcript and main window
inline constexpr const char kContent[] = "#0d0f14";      // transcript and content background
inline constexpr const char kSideBar[] = "#0a0c10";      // side bar
inline constexpr const char kPane[] = "#13151b";         // list pane and bars
inline constexpr const char kField[] = "#1a1d26";        // peers' bubbles, input fields, secondary buttons
inline constexpr const char kFieldHover[] = "#1e2230";   // input fields and secondary buttons, hovered
inline constexpr const char kAccent[] = "#4d7cff";       // own bubbles and accents
inline constexpr const char kAccentHover[] = "#3b5bff";  // accent hovered and pressed
inline constexpr const char kText[] = "#e8eaf0";         // message and main text
inline constexpr const char kTextSecondary[] = "#9498a8";
inline constexpr const char kTextMuted[] = "#5c6070";
inline constexpr const char kSeparator[] = "rgba(255,255,255,0.06)";
inline constexpr const char kAvatarPlaceholder[] = "#3a3f4b"; // avatar label before its picture
inline constexpr const char kQuoteNamePeer[] = "#7aa2ff";     // quoted sender in a peer's bubble
// Chain and check-in cards: white tiles with dark text
inline constexpr const char kCard[] = "#ffffff";
inline constexpr const char kCardText[] = "#1f2329";

// The UI font family the design asks for; start-up maps it to the installed CJK family.
inline constexpr const char kFontFamily[] = "Microsoft YaHei";

} // namespace palette
