#pragma once

#include "core/Palette.h"

// The "Me" pages' colours: menu cards, settings item pages, wallet, member centre, QR codes. Each
// line declares palette::kName and lets style sheets write $name.
#define NUVARIN_ACCOUNT_COLOURS(X)                                                                 \
    /* Me page and settings item pages */                                                          \
    X(kMeCard, "#171a22") /* menu cards, the profile card hovered */                               \
    X(kLogoutFill, "rgba(245,63,63,0.1)")                                                          \
    X(kLogoutHover, "rgba(245,63,63,0.2)")                                                         \
    X(kLogoutPressed, "rgba(245,63,63,0.08)")                                                      \
    X(kFormLabel, "#c8ccd8")               /* captions above settings fields */                    \
    X(kFieldFocus, "rgba(77,124,255,0.5)") /* focused settings field */                            \
    /* Account item pages: profile rows, keyword header, the device row's sign-out button */       \
    X(kRowCaption, "rgba(255,255,255,0.5)") /* row titles of the profile */                        \
    X(kRowValue, "rgba(255,255,255,0.4)")   /* values of clickable rows */                         \
    X(kRowChevron, "rgba(255,255,255,0.3)")                                                        \
    X(kKeywordCaption, "rgba(255,255,255,0.7)")                                                    \
    X(kAvatarDisc, "#2a2d38") /* profile avatar before its picture */                              \
    X(kSaveHover, "#5a8aff")                                                                       \
    X(kSavePressed, "#3d6ce0")                                                                     \
    X(kSaveDisabled, "#3a3f4d")                                                                    \
    X(kSaveDisabledText, "rgba(255,255,255,0.35)")                                                 \
    X(kRequiredMark, "#F75855")                                                                    \
    X(kKeywordHint, "#797c7b")                                                                     \
    X(kSignOut, "#FF9900")                                                                         \
    X(kSignOutSoft, "rgba(255,153,0,0.15)")                                                        \
    /* Wallet: the recharge dialog's balance row, coin figures and cards */                        \
    X(kWalletBalanceRow, "#1a1520")                                                                \
    X(kWalletGold, "#ffd700")                                                                      \
    X(kWalletCardSelected, kPickHover)                                                             \
    X(kWalletCardHover, "rgba(77,124,255,0.08)")                                                   \
    X(kWalletCancelHover, "#252830")                                                               \
    X(kWalletPayDisabled, "#2a3040")                                                               \
    /* Member centre: the coin card is the balance row's colour; the diamond card and figure */    \
    X(kMemberDiamondCard, "#151a20")                                                               \
    X(kMemberDiamond, "#4dd0ff")                                                                   \
    /* QR codes: dark modules on white paper; the real-name page's verified mark */                \
    X(kQrModule, kContent)                                                                         \
    X(kQrPaper, kOnAccent)                                                                         \
    X(kVerified, kToastSuccess)

namespace palette {

NUVARIN_ACCOUNT_COLOURS(NUVARIN_PALETTE_COLOUR)
inline constexpr ColourName kAccountColourNames[] = {NUVARIN_ACCOUNT_COLOURS(NUVARIN_PALETTE_NAME)};
inline const bool kAccountColoursRegistered = registerColours(kAccountColourNames);

} // namespace palette
