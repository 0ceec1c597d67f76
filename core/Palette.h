#pragma once

// The design's colours, font family, radii and common heights: the one place they are spelled.
// QColor takes the names as is; style sheets are written with $name placeholders and go through
// palette::sheet(), which fills in the colours below.
#include <QString>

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
// The chat AI panel's answer and its failure text
inline constexpr const char kAiAnswer[] = "#e6e8ef";
inline constexpr const char kAiFailure[] = "#ff6b6b";
// The AI panel's hovered scene button; the Tuppo assistant's bubbles and its new-session pill
inline constexpr const char kAiSceneHover[] = "#232733";
inline constexpr const char kAiUserBubble[] = "#4A9EFF";
inline constexpr const char kAiBotBubble[] = "#F0F0F0";
inline constexpr const char kAiBotBubbleText[] = "#333333";
inline constexpr const char kAiNewSession[] = "#3A6AA0";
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
inline constexpr const char *const kAiTitle = kMenuText;      // the Tuppo assistant's title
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
// Call window, floating call bar and incoming-call dialog
inline constexpr const char *const kCallBackground = kField;
inline constexpr const char *const kCallTile = kPane; // remote view and local preview
inline constexpr const char *const kCallButton = kSwitchOff; // round buttons at rest, avatar
inline constexpr const char kCallButtonHover[] = "#343846";
inline constexpr const char kCallButtonPressed[] = "#22252e";
inline constexpr const char *const kCallActive = kMenuText; // a switched-on toggle
inline constexpr const char kCallName[] = "#F0F0F0";     // peer's name; active toggle hovered
inline constexpr const char kCallActivePressed[] = "#C8C8C8";
inline constexpr const char *const kCallHangup = kToastError;
inline constexpr const char kCallHangupHover[] = "#FF5C5C";
inline constexpr const char kCallHangupPressed[] = "#D63030";
inline constexpr const char kCallAnswer[] = "#34C759";
inline constexpr const char kCallAnswerHover[] = "#4CD964";
inline constexpr const char kCallAnswerPressed[] = "#28A745";
inline constexpr const char *const kCallBar = kAccent;
inline constexpr const char *const kCallBarHover = kAvatarButtonHover;
inline constexpr const char kCallVideoOn[] = "#000000";
inline constexpr const char kCallVideoOffText[] = "#555555";
inline constexpr const char kCallRing[] = "rgba(77,208,138,0.5)";
inline constexpr const char kCallRingFaint[] = "rgba(77,208,138,0.3)";
inline constexpr const char *const kCallTileBorder = kSeparator;
inline constexpr const char *const kCallBorder = kMenuBorder;
inline constexpr const char kCallBorderHover[] = "rgba(255,255,255,0.18)";
inline constexpr const char *const kCallMinimize = kOverlaySubtle;
inline constexpr const char kCallMinimizeHover[] = "rgba(255,255,255,0.16)";
inline constexpr const char kCallHint[] = "rgba(255,255,255,0.3)"; // tile texts
inline constexpr const char kCallStatus[] = "rgba(255,255,255,0.4)";
inline constexpr const char kCallCaption[] = "rgba(255,255,255,0.5)";
inline constexpr const char kCallDuration[] = "rgba(255,255,255,0.7)";
inline constexpr const char kCallMinimizeText[] = "rgba(255,255,255,0.75)";
inline constexpr const char kCallButtonText[] = "rgba(255,255,255,0.85)";
// Me page and settings item pages
inline constexpr const char kMeCard[] = "#171a22"; // menu cards, the profile card hovered
inline constexpr const char kLogoutFill[] = "rgba(245,63,63,0.1)";
inline constexpr const char kLogoutHover[] = "rgba(245,63,63,0.2)";
inline constexpr const char kLogoutPressed[] = "rgba(245,63,63,0.08)";
inline constexpr const char kFormLabel[] = "#c8ccd8";                // captions above settings fields
inline constexpr const char kFieldFocus[] = "rgba(77,124,255,0.5)"; // focused settings field
// Account item pages: profile rows, keyword header, the device row's sign-out button
inline constexpr const char kRowCaption[] = "rgba(255,255,255,0.5)"; // row titles of the profile
inline constexpr const char kRowValue[] = "rgba(255,255,255,0.4)";   // values of clickable rows
inline constexpr const char kRowChevron[] = "rgba(255,255,255,0.3)";
inline constexpr const char kKeywordCaption[] = "rgba(255,255,255,0.7)";
inline constexpr const char kAvatarDisc[] = "#2a2d38"; // profile avatar before its picture
inline constexpr const char kSaveHover[] = "#5a8aff";
inline constexpr const char kSavePressed[] = "#3d6ce0";
inline constexpr const char kSaveDisabled[] = "#3a3f4d";
inline constexpr const char kSaveDisabledText[] = "rgba(255,255,255,0.35)";
inline constexpr const char kRequiredMark[] = "#F75855";
inline constexpr const char kKeywordHint[] = "#797c7b";
inline constexpr const char kSignOut[] = "#FF9900";
inline constexpr const char kSignOutSoft[] = "rgba(255,153,0,0.15)";
inline constexpr const char kAccentFaint[] = "rgba(77,124,255,0.15)"; // the send-code button
// The chat background dialog's preset colours, in the order shown
inline constexpr const char *const kBackgroundSwatches[] = {"#F5F5F5", "#E8F4EA", "#EAF2FB",
                                                            "#FDF2E3", "#F6E9F4", "#ECE7F8"};
// Memo page: the card's delete link, and hovered
inline constexpr const char *const kMemoDelete = kAiFailure;
inline constexpr const char *const kMemoDeleteHover = kRecording;
// Ranking page: golds, the podium, tabs, cards and chips
inline constexpr const char kRankGold[] = "#F5D06B";      // title, coins, countdown, badge
inline constexpr const char kRankGoldDeep[] = "#E8A80C";  // active tab, first place's base
inline constexpr const char kRankTabActiveText[] = "#3A2A00";
inline constexpr const char kRankTab[] = "#2A2735";
inline constexpr const char kRankTabText[] = "#C2C7D2";
inline constexpr const char kRankTabHover[] = "#332F42";
inline constexpr const char kRankActivityCard[] = "#1c1826";
inline constexpr const char kRankPreOpenCard[] = "#221F2B";
inline constexpr const char kRankStaleCard[] = "#2a2117";
inline constexpr const char kRankWarm[] = "#F0B25A";      // stale notice, prize chip text
inline constexpr const char kRankPrizeChip[] = "#3A2F14";
inline constexpr const char kRankHint[] = "#6E7480";
inline constexpr const char kRankChipText[] = "#DDE1EA";  // chips, podium initials
inline constexpr const char kRankSilver[] = "#7E8593";    // second place's base
inline constexpr const char kRankBronze[] = "#8A6440";    // third place's base
inline constexpr const char kRankRingGold[] = "#E8EAF0";
inline constexpr const char kRankRingSilver[] = "#D7DEE8";
inline constexpr const char kRankRingBronze[] = "#E0A46B";
inline constexpr const char kRankPodiumAvatar[] = "#2E2A38";
inline constexpr const char kRankPlaceOneText[] = "#5A3E00"; // first place's number, badge text
inline constexpr const char kRankPlaceText[] = "#EDEFF3";
inline constexpr const char kRankListAvatar[] = "#2A2E37";
inline constexpr const char kRankListInitial[] = "#9AA0AC";
inline constexpr const char kRankCoins[] = "#E89B0C";     // a list row's coins
inline constexpr const char kRankMine[] = "#F59E0B";      // the user's own place
inline constexpr const char kRankHaloLight[] = "#FFF3C4";
// Wallet: the recharge dialog's balance row, coin figures, cards and pay button
inline constexpr const char kWalletBalanceRow[] = "#1a1520";
inline constexpr const char kWalletGold[] = "#ffd700";
inline constexpr const char *const kWalletCardSelected = kPickHover;
inline constexpr const char kWalletCardHover[] = "rgba(77,124,255,0.08)";
inline constexpr const char kWalletCancelHover[] = "#252830";
inline constexpr const char kWalletPayHover[] = "#5d8cff";
inline constexpr const char kWalletPayDisabled[] = "#2a3040";
// Member centre: the coin card is the balance row's colour; the diamond card and figure
inline constexpr const char kMemberDiamondCard[] = "#151a20";
inline constexpr const char kMemberDiamond[] = "#4dd0ff";
// Calendar page and its dialogs (cards, borders and muted texts are the Discover page's)
inline constexpr const char kCalendarDone[] = "#10B981";    // done tick, the empty state's icon
inline constexpr const char kCalendarRemind[] = "#F59E0B";  // the "提醒" tag
inline constexpr const char kCalendarWorkday[] = "#9CA3AF"; // the "班" badge
inline constexpr const char kCalendarSubtle[] = "#94A3B8";  // open tick, done titles, sub-lines
inline constexpr const char kCalendarNote[] = "#64748B";    // notes, weekday captions
inline constexpr const char kCalendarNewHover[] = "#5f8bff"; // the "＋ 新建" button hovered
inline constexpr const char *const kCalendarOffDay = kBadgeRemove; // "休", festivals, errors
inline constexpr const char *const kCalendarFallback = kBadgeAdd;  // a task colour unreadable
inline constexpr const char *const kCalendarSegment = kDiscoverRule; // the mode switch
inline constexpr const char *const kCalendarModeActive = kDiscoverScrollHandle;
inline constexpr const char *const kCalendarCheckBorder = kDiscoverScrollHandleHover;
// The colours offered to a new calendar, stored as RRGGBB; the last is chosen at first.
inline constexpr const char *const kCalendarSwatches[] = {"6366F1", "10B981", "F59E0B", "EF4444",
                                                          "8B5CF6", "EC4899", "14B8A6", "3B82F6"};
// AI circle page: tabs hovered, authors, their badges, replies, the diary buttons
inline constexpr const char kCircleTabHover[] = "#AAAAAA";
inline constexpr const char kCircleAuthor[] = "#CCCCCC";
inline constexpr const char *const kCircleBadge = kShotConfirm;
inline constexpr const char kCircleReply[] = "rgba(255,255,255,0.03)";
inline constexpr const char kDiaryButton[] = "#8A6A4A";
inline constexpr const char kDiaryButtonHover[] = "#A08060";
// LAN-room page: the own group card
inline constexpr const char kRoomOwnCard[] = "#2a3350";
// AI partner page: the cards' tiles in turn, the tag pills, the "+N" label, the chevron and the
// muted texts (tabs, signs, notices); the text assistant's "use" button and its disabled text
inline constexpr const char *const kAiPartnerTiles[] = {"#2B7FFF", "#2A7A5A", "#7B68EE", "#E67E22",
                                                        "#E74C3C", "#16A085", "#8E44AD", "#D35400"};
inline constexpr const char kAiPartnerPill[] = "rgba(255,255,255,0.08)";
inline constexpr const char kAiPartnerPillText[] = "#9aa0b0";
inline constexpr const char *const kAiPartnerMore = kTimeText;
inline constexpr const char *const kAiPartnerChevron = kDisabled;
inline constexpr const char *const kAiPartnerMuted = kSectionTitle;
inline constexpr const char *const kAiTextUse = kAiTile;
inline constexpr const char *const kAiTextUseDisabledText = kCardHint;
// Local diary: the card's delete link, the editor's chosen mood and weather and its buttons
inline constexpr const char *const kDiaryDelete = kAiFailure;
inline constexpr const char kDiaryDeleteHover[] = "#ff8f8f";
inline constexpr const char kDiaryChecked[] = "#1f2430";
inline constexpr const char kDiaryCancel[] = "#2a2f3a";
inline constexpr const char kDiaryCancelHover[] = "#333846";
inline constexpr const char *const kDiarySaveHover = kWalletPayHover;
// QR codes: dark modules on white paper; the real-name page's verified mark
inline constexpr const char *const kQrModule = kContent;
inline constexpr const char *const kQrPaper = kOnAccent;
inline constexpr const char *const kVerified = kToastSuccess;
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

// The style sheet with every $name replaced by its colour: $content, $sideBar, $pane, $field,
// $fieldHover, $accent, $accentHover, $text, $textSecondary, $textMuted, $separator, $onAccent,
// $disabled, $overlayFaint, $overlayHover, $overlaySubtle, $rowHover, $rowSelected,
// $scrollHandle, $scrollHandleHover, $avatarButtonHover, $placeholderText, $avatarPlaceholder,
// $previewText, $timeText, $unread, $aiTile, $menuText, $menuSelected, $effectMenuSelected,
// $recording, $error, $success, $warning, $closeHover, $closePressed, $toastSuccess, $toastError,
// $card, $cardText, $cardHint, $mentionAll, $pickHover, $popupBorder, $popupScrollHandle, $online,
// $offline, $groupHeader, $noticeText, $danger, $dangerSoft, $dangerSoftHover, $switchOff,
// $accentLight, $dialogText, $dialogCaption, $dialogNote, $fieldBorder, $accentSoft,
// $secondaryButton, $secondaryButtonHover, $outlineBorder, $dialogHint, $dialogButton,
// $dialogButtonHover, $stripScrollHandle, $linkHover, $dangerFill, $dangerFillHover,
// $swatchBorder, $summaryBackground, $summaryTile, $summaryTileHover, $summaryHint,
// $summaryStatus, $summaryAction, $summaryActionFill, $summaryActionHover, $summaryRetryHover,
// $discoverCard, $discoverCardBorder, $discoverTitle, $discoverMuted, $discoverSoft, $discoverRule,
// $discoverScrollHandle, $discoverScrollHandleHover, $badgeRemove, $badgeAdd, $badgeAdded,
// $alertDot, $sectionTitle, $teamTile, $failure, $appBadge, $menuBorder, $shotDimming, $shotFrame,
// $shotLabel, $shotConfirm, $shotConfirmHover, $shotConfirmPressed, $shotCancel,
// $shotCancelHover, $shotCancelPressed, $callBackground, $callTile, $callButton, $callButtonHover,
// $callButtonPressed, $callActive, $callName, $callActivePressed, $callHangup, $callHangupHover,
// $callHangupPressed, $callAnswer, $callAnswerHover, $callAnswerPressed, $callBar, $callBarHover,
// $callVideoOn, $callVideoOffText, $callRing, $callRingFaint, $callTileBorder, $callBorder,
// $callBorderHover, $callMinimize, $callMinimizeHover, $callHint, $callStatus, $callCaption,
// $callDuration, $callMinimizeText, $callButtonText, $meCard, $logoutFill, $logoutHover,
// $logoutPressed, $formLabel, $fieldFocus, $memoDelete, $memoDeleteHover, and from there on
// every colour kName of this unit as $name (the table in Palette.cpp lists them); $font is the font
// family; $radiusSmall and $radiusField are the radii in px.
// $logoutPressed, $formLabel, $fieldFocus, $memoDelete, $memoDeleteHover, $rowCaption, $rowValue,
// $rowChevron, $keywordCaption, $avatarDisc, $saveHover, $savePressed, $saveDisabled,
// $saveDisabledText, $requiredMark, $keywordHint, $signOut, $signOutSoft, $accentFaint; $font is
// the font family; $radiusSmall and $radiusField are the radii in px.
QString sheet(const char *styleSheet);
// A colour of this unit for painting: "#rrggbb", "#aarrggbb" or "rgba(r,g,b,a)" with a from 0 to
// 1, read as style sheets read it.
QColor colour(const char *value);

} // namespace palette
