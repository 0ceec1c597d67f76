#pragma once

// The design's colours, font family, radii and common heights: the one place they are spelled.
// QColor takes the names as is; style sheets are written with $name placeholders and go through
// palette::sheet(), which fills in the colours below.
#include <QString>
#include <QStringList>

#include <cstddef>

class QColor;

namespace palette {

// Transcript and main window
inline constexpr const char kContent[] = "#0d0f14"; // transcript and content background
inline constexpr const char kSideBar[] = "#0a0c10"; // side bar
inline constexpr const char kPane[] = "#13151b";    // list pane and bars
inline constexpr const char kField[] = "#1a1d26"; // peers' bubbles, input fields, secondary buttons
inline constexpr const char kFieldHover[] =
    "#1e2230";                                     // input fields and secondary buttons, hovered
inline constexpr const char kAccent[] = "#4d7cff"; // own bubbles and accents
inline constexpr const char kAccentHover[] = "#3b5bff"; // accent hovered and pressed
inline constexpr const char kText[] = "#e8eaf0";        // message and main text
inline constexpr const char kTextSecondary[] = "#9498a8";
inline constexpr const char kTextMuted[] = "#5c6070";
inline constexpr const char kSeparator[] = "rgba(255,255,255,0.06)";
inline constexpr const char kAvatarPlaceholder[] = "#3a3f4b"; // avatar label before its picture
inline constexpr const char kQuoteNamePeer[] = "#7aa2ff";     // quoted sender in a peer's bubble
inline constexpr const char kOnAccent[] = "#ffffff";          // text on accent and coloured tiles
inline constexpr const char kDisabled[] = "#353840";          // disabled buttons
// Status lines: error, success, warning
inline constexpr const char kError[] = "#f87171";
inline constexpr const char kSuccess[] = "#34d399";
inline constexpr const char kWarning[] = "#fbbf24";
// Window close button, hovered and pressed
inline constexpr const char kCloseHover[] = "#e04b4b";
inline constexpr const char kClosePressed[] = "#c33c3c";
// Main window overlays on the dark panes
inline constexpr const char kOverlayFaint[] = "rgba(255,255,255,0.04)"; // title bar border, pressed
inline constexpr const char kOverlayHover[] = "rgba(255,255,255,0.06)"; // hovered icon buttons
inline constexpr const char kOverlaySubtle[] = "rgba(255,255,255,0.08)"; // borders, disabled fills
inline constexpr const char kRowHover[] = "rgba(255,255,255,0.05)";      // hovered list row
inline constexpr const char kRowSelected[] = "rgba(77,124,255,0.16)";    // selected list row
inline constexpr const char kScrollHandle[] = "rgba(255,255,255,0.10)";
inline constexpr const char kScrollHandleHover[] = "rgba(255,255,255,0.20)";
inline constexpr const char kAvatarButtonHover[] = "#5a8aff"; // side bar's own-avatar button
inline constexpr const char kPlaceholderText[] = "#666666";   // settings placeholder page
inline constexpr const char kPreviewText[] = "#8a8fa2";       // last-message line of a list row
inline constexpr const char kTimeText[] = "#6b7082";          // time of a list row
inline constexpr const char kUnread[] = "#f5484b";            // unread badge and mention mark
inline constexpr const char kAiTile[] = "#2A7A5A";            // AI partner without a picture
inline constexpr const char kMenuText[] = "#E0E0E0";          // dark popup menu entries
inline constexpr const char kMenuSelected[] = "rgba(77,124,255,0.2)";
// Chat page send tools: the effect menu's chosen row, the voice button while recording
inline constexpr const char kEffectMenuSelected[] = "rgba(77,124,255,0.12)";
inline constexpr const char kRecording[] = "#FF4444";
// Toast backgrounds (information toasts use the accent)
inline constexpr const char kToastSuccess[] = "#00B42A";
inline constexpr const char kToastError[] = "#F53F3F";
// Chain and check-in cards: white tiles with dark text
inline constexpr const char *const kCard = kOnAccent;
inline constexpr const char kCardText[] = "#1f2329";
inline constexpr const char kCardHint[] = "#999999"; // hints and subtitles on the cards
// The @-member picker and the emoji panel
inline constexpr const char kMentionAll[] = "#f5a623";              // the everyone row's "@" badge
inline constexpr const char kPickHover[] = "rgba(77,124,255,0.15)"; // hovered picker row
inline constexpr const char *const kPopupBorder = kScrollHandle;    // emoji panel, effect menu
inline constexpr const char kPopupScrollHandle[] = "rgba(255,255,255,0.15)";
// Contacts list and friend detail page
inline constexpr const char kOnline[] = "#4CAF50";           // avatar tile of an online friend
inline constexpr const char kOffline[] = "#9E9E9E";          // avatar tile of an offline friend
inline constexpr const char *const kGroupHeader = kTimeText; // letter headers and letter bar
inline constexpr const char *const kNoticeText = kCardHint;  // empty-list notices, form labels
inline constexpr const char *const kDanger = kToastError;    // delete and blacklist
inline constexpr const char kDangerSoft[] = "rgba(245,63,63,0.15)";
inline constexpr const char kDangerSoftHover[] = "rgba(245,63,63,0.25)";
inline constexpr const char kSwitchOff[] = "#2a2d36";   // switch track off, dialog borders, cancel
inline constexpr const char kAccentLight[] = "#6fa8ff"; // dialog save button hovered
// Contact dialogs: add contact, other-user profile
inline constexpr const char *const kDialogText = kMenuText;
inline constexpr const char *const kDialogCaption = kCardHint; // captions over the input fields
inline constexpr const char *const kDialogNote = kPlaceholderText;
inline constexpr const char *const kFieldBorder = kScrollHandle;
inline constexpr const char *const kAccentSoft = kAvatarButtonHover; // accent buttons, hovered
inline constexpr const char *const kSecondaryButton = kSwitchOff;
inline constexpr const char *const kSecondaryButtonHover = kDisabled;
inline constexpr const char kOutlineBorder[] = "#3a4a6b"; // outlined accent button
// Team dialogs (chains, check-in statistics, my teams, team creation)
inline constexpr const char *const kDialogHint = kCardHint;    // small grey labels
inline constexpr const char *const kDialogButton = kSwitchOff; // secondary buttons, field borders
inline constexpr const char *const kDialogButtonHover = kDisabled;
inline constexpr const char kStripScrollHandle[] = "rgba(255,255,255,0.12)";

// Chat settings pane and chat backgrounds
inline constexpr const char *const kLinkHover = kAccentLight; // hovered flat accent links
inline constexpr const char *const kDangerFill = kDangerSoft; // leave-team button
inline constexpr const char *const kDangerFillHover = kDangerSoftHover;
inline constexpr const char kSwatchBorder[] = "rgba(0,0,0,0.15)"; // preset colour buttons
// Conversation summary dialog
inline constexpr const char kSummaryBackground[] = "#14161d";
inline constexpr const char kSummaryTile[] = "#1e222c"; // range buttons and the result box
inline constexpr const char kSummaryTileHover[] = "#2a2f3c";
inline constexpr const char kSummaryHint[] = "#8a90a2";
inline constexpr const char kSummaryStatus[] = "#b8bccb"; // progress and failure texts
inline constexpr const char kSummaryAction[] = "#6f9bff"; // the add buttons' text
inline constexpr const char *const kSummaryActionFill = kPickHover;
inline constexpr const char kSummaryActionHover[] = "rgba(77,124,255,0.28)";
inline constexpr const char kSummaryRetryHover[] = "#5d8bff";
// Discover page: cards, week strip, app tiles and their badges
inline constexpr const char kDiscoverCard[] = "#1a1d24";
inline constexpr const char kDiscoverCardBorder[] = "#262a33"; // also the empty tiles' dashes
inline constexpr const char *const kDiscoverTitle = kMenuText; // titles, day numbers
inline constexpr const char kDiscoverMuted[] = "#8A8F9B";      // section labels, weekdays
inline constexpr const char kDiscoverSoft[] = "#B8BCC6";       // app names, weather
inline constexpr const char kDiscoverRule[] = "#22262f";       // the week strip's rules
inline constexpr const char kDiscoverScrollHandle[] = "#2f3440";
inline constexpr const char kDiscoverScrollHandleHover[] = "#3a4150";
inline constexpr const char kBadgeRemove[] = "#EF4444";
inline constexpr const char kBadgeAdd[] = "#3B82F6";
inline constexpr const char kBadgeAdded[] = "#22C55E";
inline constexpr const char kAlertDot[] = "#FF3B30"; // the LAN-room tile's red dot
// Global search page
inline constexpr const char kSectionTitle[] = "#888888"; // section titles, second lines
inline constexpr const char kTeamTile[] = "#2ec7a8";     // team result without a picture
// The mark beside an own message whose send failed, and the app icon's unread badge
inline constexpr const char *const kFailure = kToastError;
inline constexpr const char *const kAppBadge = kToastError;
// Dark popup menus (bubble menu, picture viewer)
inline constexpr const char kMenuBorder[] = "rgba(255,255,255,0.1)";
// The screenshot overlay: dimmed screen, selection frame, size label, confirm and cancel buttons.
// QColor takes the dimming as #AARRGGBB.
inline constexpr const char kShotDimming[] = "#64000000";
inline constexpr const char kShotFrame[] = "#0078d7";
inline constexpr const char kShotLabel[] = "rgba(0,0,0,0.75)";
inline constexpr const char kShotConfirm[] = "#2B7FFF";
inline constexpr const char kShotConfirmHover[] = "#1A6EEE";
inline constexpr const char kShotConfirmPressed[] = "#0F5CDD";
inline constexpr const char *const kShotCancel = kPlaceholderText;
inline constexpr const char *const kShotCancelHover = kSectionTitle;
inline constexpr const char kShotCancelPressed[] = "#555555";
// Account item pages: profile rows, keyword header, the device row's sign-out button
inline constexpr const char kAccentFaint[] = "rgba(77,124,255,0.15)"; // the send-code button
// The chat background dialog's preset colours, in the order shown
inline constexpr const char *const kBackgroundSwatches[] = {"#F5F5F5", "#E8F4EA", "#EAF2FB",
                                                            "#FDF2E3", "#F6E9F4", "#ECE7F8"};
// The wallet's pay button hovered; the diary editor's save button shares it
inline constexpr const char kWalletPayHover[] = "#5d8cff";
// LAN-room page: the own group card
inline constexpr const char kRoomOwnCard[] = "#2a3350";
// The thin vertical scroll bar of dark panes, for palette::sheet.
inline constexpr const char kThinScrollBarSheet[] =
    "QScrollBar:vertical { width: 8px; background: transparent; margin: 4px 2px 4px 0px; }"
    "QScrollBar::handle:vertical { background: $scrollHandle; border-radius: 4px; "
    "min-height: 40px; }"
    "QScrollBar::handle:vertical:hover { background: $scrollHandleHover; }"
    "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
    "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: transparent; }";
// The one dark context menu, for palette::sheet: the bubble menu and the picture viewer.
inline constexpr const char kDarkMenuSheet[] =
    "\n            QMenu { background-color: $field; border: 1px solid $menuBorder; "
    "border-radius: 8px; padding: 4px; }\n"
    "            QMenu::item { color: $text; font-size: 12px; padding: 8px 24px; "
    "border-radius: 4px; }\n"
    "            QMenu::item:selected { background-color: $effectMenuSelected; }\n"
    "            QMenu::separator { height: 1px; background: $overlaySubtle; margin: 4px 8px; "
    "}\n        ";

// The own style sheet of Qt's standard dialogs (message boxes, file choosers, input dialogs) and
// of our plain list dialogs, for palette::sheet: without it they come up light grey inside the
// dark window.
inline constexpr const char kStandardDialogSheet[] =
    "QDialog { background-color: $pane; }"
    "QLabel, QCheckBox { color: $text; background: transparent; }"
    "QLineEdit, QComboBox, QPlainTextEdit, QAbstractSpinBox { background-color: $field; "
    "color: $text; border: 1px solid $fieldBorder; border-radius: 6px; padding: 4px 8px; "
    "selection-background-color: $accent; selection-color: $onAccent; }"
    "QComboBox QAbstractItemView { background-color: $field; color: $text; "
    "border: 1px solid $fieldBorder; selection-background-color: $rowSelected; }"
    "QAbstractItemView { background-color: $field; alternate-background-color: $field; "
    "color: $text; border: 1px solid $separator; border-radius: 6px; outline: none; "
    "selection-background-color: $rowSelected; selection-color: $text; }"
    "QHeaderView::section { background-color: $pane; color: $textSecondary; border: none; "
    "border-bottom: 1px solid $separator; padding: 4px 8px; }"
    "QToolButton { background: transparent; border: none; border-radius: 4px; padding: 2px; }"
    "QToolButton:hover { background-color: $overlayHover; }"
    "QPushButton { background-color: $secondaryButton; color: $text; border: none; "
    "border-radius: 6px; padding: 6px 16px; min-width: 64px; }"
    "QPushButton:hover { background-color: $secondaryButtonHover; }"
    "QPushButton:default { background-color: $accent; color: $onAccent; }"
    "QPushButton:default:hover { background-color: $accentSoft; }"
    "QPushButton:disabled { background-color: $overlaySubtle; color: $textMuted; }"
    "QScrollBar:vertical { width: 8px; background: transparent; }"
    "QScrollBar:horizontal { height: 8px; background: transparent; }"
    "QScrollBar::handle { background: $scrollHandle; border-radius: 4px; min-height: 24px; "
    "min-width: 24px; } QScrollBar::handle:hover { background: $scrollHandleHover; }"
    "QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; }"
    "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }";

// The UI font family the design asks for; start-up maps it to the installed CJK family.
inline constexpr const char kFontFamily[] = "Microsoft YaHei";

// Radii and heights, in pixels
inline constexpr int kRadiusSmall = 8;  // toasts, tiles, check boxes
inline constexpr int kRadiusField = 12; // input fields and small buttons
inline constexpr int kFieldHeight = 44; // input fields and main buttons

// The style sheet with every $name replaced by its colour: $name for every shared colour kName of
// this unit (the table in Palette.cpp) and for every feature colour registered below; $font is
// the font family; $radiusSmall and $radiusField are the radii in px.
QString sheet(const char *styleSheet);
// A colour of this unit for painting: "#rrggbb", "#aarrggbb" or "rgba(r,g,b,a)" with a from 0 to
// 1, read as style sheets read it.
QColor colour(const char *value);

// A colour a feature keeps beside its pages: its constant's name ("kRankGold") and its value.
struct ColourName
{
    const char *constant;
    const char *value;
};
// Lets style sheets write the table's colours as $name, the constant's name without its "k" and
// with a small first letter ("kRankGold": $rankGold). A name already known is refused and logged;
// returns whether every name was new.
bool registerColours(const ColourName *table, std::size_t count);
template<std::size_t N>
bool registerColours(const ColourName (&table)[N])
{
    return registerColours(table, N);
}
// Every $name sheet() knows but the font and the sizes: the shared ones, then the registered
// ones in the order they came.
QStringList colourNames();

} // namespace palette

// A feature's colour table is a macro of X(kName, value) lines: with NUVARIN_PALETTE_COLOUR it
// declares the constants, with NUVARIN_PALETTE_NAME it lists them for registerColours, so each
// name is spelled once.
#define NUVARIN_PALETTE_COLOUR(constant, value) inline constexpr const char *const constant = value;
#define NUVARIN_PALETTE_NAME(constant, value) {#constant, constant},
