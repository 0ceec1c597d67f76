#include "core/Palette.h"

#include <QColor>
#include <QDebug>
#include <QRegularExpression>

#include <utility>

namespace palette {

namespace {

const std::pair<const char *, const char *> kNames[] = {
    {"content", kContent},
    {"sideBar", kSideBar},
    {"pane", kPane},
    {"field", kField},
    {"fieldHover", kFieldHover},
    {"accent", kAccent},
    {"accentHover", kAccentHover},
    {"text", kText},
    {"textSecondary", kTextSecondary},
    {"textMuted", kTextMuted},
    {"separator", kSeparator},
    {"onAccent", kOnAccent},
    {"disabled", kDisabled},
    {"overlayFaint", kOverlayFaint},
    {"overlayHover", kOverlayHover},
    {"overlaySubtle", kOverlaySubtle},
    {"rowHover", kRowHover},
    {"rowSelected", kRowSelected},
    {"scrollHandle", kScrollHandle},
    {"scrollHandleHover", kScrollHandleHover},
    {"avatarButtonHover", kAvatarButtonHover},
    {"placeholderText", kPlaceholderText},
    {"avatarPlaceholder", kAvatarPlaceholder},
    {"previewText", kPreviewText},
    {"timeText", kTimeText},
    {"unread", kUnread},
    {"aiTile", kAiTile},
    {"menuText", kMenuText},
    {"menuSelected", kMenuSelected},
    {"effectMenuSelected", kEffectMenuSelected},
    {"recording", kRecording},
    {"error", kError},
    {"success", kSuccess},
    {"warning", kWarning},
    {"closeHover", kCloseHover},
    {"closePressed", kClosePressed},
    {"toastSuccess", kToastSuccess},
    {"toastError", kToastError},
    {"card", kCard},
    {"cardText", kCardText},
    {"cardHint", kCardHint},
    {"mentionAll", kMentionAll},
    {"pickHover", kPickHover},
    {"popupBorder", kPopupBorder},
    {"popupScrollHandle", kPopupScrollHandle},
    {"online", kOnline},
    {"offline", kOffline},
    {"groupHeader", kGroupHeader},
    {"noticeText", kNoticeText},
    {"danger", kDanger},
    {"dangerSoft", kDangerSoft},
    {"dangerSoftHover", kDangerSoftHover},
    {"switchOff", kSwitchOff},
    {"accentLight", kAccentLight},
    {"dialogText", kDialogText},
    {"dialogCaption", kDialogCaption},
    {"dialogNote", kDialogNote},
    {"fieldBorder", kFieldBorder},
    {"accentSoft", kAccentSoft},
    {"secondaryButton", kSecondaryButton},
    {"secondaryButtonHover", kSecondaryButtonHover},
    {"outlineBorder", kOutlineBorder},
    {"dialogHint", kDialogHint},
    {"dialogButton", kDialogButton},
    {"dialogButtonHover", kDialogButtonHover},
    {"stripScrollHandle", kStripScrollHandle},
    {"linkHover", kLinkHover},
    {"dangerFill", kDangerFill},
    {"dangerFillHover", kDangerFillHover},
    {"swatchBorder", kSwatchBorder},
    {"summaryBackground", kSummaryBackground},
    {"summaryTile", kSummaryTile},
    {"summaryTileHover", kSummaryTileHover},
    {"summaryHint", kSummaryHint},
    {"summaryStatus", kSummaryStatus},
    {"summaryAction", kSummaryAction},
    {"summaryActionFill", kSummaryActionFill},
    {"summaryActionHover", kSummaryActionHover},
    {"summaryRetryHover", kSummaryRetryHover},
    {"discoverCard", kDiscoverCard},
    {"discoverCardBorder", kDiscoverCardBorder},
    {"discoverTitle", kDiscoverTitle},
    {"discoverMuted", kDiscoverMuted},
    {"discoverSoft", kDiscoverSoft},
    {"discoverRule", kDiscoverRule},
    {"discoverScrollHandle", kDiscoverScrollHandle},
    {"discoverScrollHandleHover", kDiscoverScrollHandleHover},
    {"badgeRemove", kBadgeRemove},
    {"badgeAdd", kBadgeAdd},
    {"badgeAdded", kBadgeAdded},
    {"alertDot", kAlertDot},
    {"sectionTitle", kSectionTitle},
    {"teamTile", kTeamTile},
    {"failure", kFailure},
    {"appBadge", kAppBadge},
    {"menuBorder", kMenuBorder},
    {"shotDimming", kShotDimming},
    {"shotFrame", kShotFrame},
    {"shotLabel", kShotLabel},
    {"shotConfirm", kShotConfirm},
    {"shotConfirmHover", kShotConfirmHover},
    {"shotConfirmPressed", kShotConfirmPressed},
    {"shotCancel", kShotCancel},
    {"shotCancelHover", kShotCancelHover},
    {"shotCancelPressed", kShotCancelPressed},
    {"callBackground", kCallBackground},
    {"callTile", kCallTile},
    {"callButton", kCallButton},
    {"callButtonHover", kCallButtonHover},
    {"callButtonPressed", kCallButtonPressed},
    {"callActive", kCallActive},
    {"callName", kCallName},
    {"callActivePressed", kCallActivePressed},
    {"callHangup", kCallHangup},
    {"callHangupHover", kCallHangupHover},
    {"callHangupPressed", kCallHangupPressed},
    {"callAnswer", kCallAnswer},
    {"callAnswerHover", kCallAnswerHover},
    {"callAnswerPressed", kCallAnswerPressed},
    {"callBar", kCallBar},
    {"callBarHover", kCallBarHover},
    {"callVideoOn", kCallVideoOn},
    {"callVideoOffText", kCallVideoOffText},
    {"callRing", kCallRing},
    {"callRingFaint", kCallRingFaint},
    {"callTileBorder", kCallTileBorder},
    {"callBorder", kCallBorder},
    {"callBorderHover", kCallBorderHover},
    {"callMinimize", kCallMinimize},
    {"callMinimizeHover", kCallMinimizeHover},
    {"callHint", kCallHint},
    {"callStatus", kCallStatus},
    {"callCaption", kCallCaption},
    {"callDuration", kCallDuration},
    {"callMinimizeText", kCallMinimizeText},
    {"callButtonText", kCallButtonText},
    {"meCard", kMeCard},
    {"logoutFill", kLogoutFill},
    {"logoutHover", kLogoutHover},
    {"logoutPressed", kLogoutPressed},
    {"formLabel", kFormLabel},
    {"fieldFocus", kFieldFocus},
    {"memoDelete", kMemoDelete},
    {"memoDeleteHover", kMemoDeleteHover},
    {"rankGold", kRankGold},
    {"rankGoldDeep", kRankGoldDeep},
    {"rankTabActiveText", kRankTabActiveText},
    {"rankTab", kRankTab},
    {"rankTabText", kRankTabText},
    {"rankTabHover", kRankTabHover},
    {"rankActivityCard", kRankActivityCard},
    {"rankPreOpenCard", kRankPreOpenCard},
    {"rankStaleCard", kRankStaleCard},
    {"rankWarm", kRankWarm},
    {"rankPrizeChip", kRankPrizeChip},
    {"rankHint", kRankHint},
    {"rankChipText", kRankChipText},
    {"rankSilver", kRankSilver},
    {"rankBronze", kRankBronze},
    {"rankRingGold", kRankRingGold},
    {"rankRingSilver", kRankRingSilver},
    {"rankRingBronze", kRankRingBronze},
    {"rankPodiumAvatar", kRankPodiumAvatar},
    {"rankPlaceOneText", kRankPlaceOneText},
    {"rankPlaceText", kRankPlaceText},
    {"rankListAvatar", kRankListAvatar},
    {"rankListInitial", kRankListInitial},
    {"rankCoins", kRankCoins},
    {"rankMine", kRankMine},
    {"rankHaloLight", kRankHaloLight},
    {"walletBalanceRow", kWalletBalanceRow},
    {"walletGold", kWalletGold},
    {"walletCardSelected", kWalletCardSelected},
    {"walletCardHover", kWalletCardHover},
    {"walletCancelHover", kWalletCancelHover},
    {"walletPayHover", kWalletPayHover},
    {"walletPayDisabled", kWalletPayDisabled},
    {"memberDiamondCard", kMemberDiamondCard},
    {"memberDiamond", kMemberDiamond},
    {"calendarDone", kCalendarDone},
    {"calendarRemind", kCalendarRemind},
    {"calendarWorkday", kCalendarWorkday},
    {"calendarSubtle", kCalendarSubtle},
    {"calendarNote", kCalendarNote},
    {"calendarNewHover", kCalendarNewHover},
    {"calendarOffDay", kCalendarOffDay},
    {"calendarFallback", kCalendarFallback},
    {"calendarSegment", kCalendarSegment},
    {"calendarModeActive", kCalendarModeActive},
    {"calendarCheckBorder", kCalendarCheckBorder},
    {"roomOwnCard", kRoomOwnCard},
    {"circleTabHover", kCircleTabHover},
    {"circleAuthor", kCircleAuthor},
    {"circleBadge", kCircleBadge},
    {"circleReply", kCircleReply},
    {"diaryButton", kDiaryButton},
    {"diaryButtonHover", kDiaryButtonHover},
    {"diaryDelete", kDiaryDelete},
    {"diaryDeleteHover", kDiaryDeleteHover},
    {"diaryChecked", kDiaryChecked},
    {"diaryCancel", kDiaryCancel},
    {"diaryCancelHover", kDiaryCancelHover},
    {"diarySaveHover", kDiarySaveHover},
    {"qrModule", kQrModule},
    {"qrPaper", kQrPaper},
    {"verified", kVerified},
    {"aiAnswer", kAiAnswer},
    {"aiFailure", kAiFailure},
    {"aiSceneHover", kAiSceneHover},
    {"aiUserBubble", kAiUserBubble},
    {"aiBotBubble", kAiBotBubble},
    {"aiBotBubbleText", kAiBotBubbleText},
    {"aiNewSession", kAiNewSession},
    {"aiTitle", kAiTitle},
    {"rowCaption", kRowCaption},
    {"rowValue", kRowValue},
    {"rowChevron", kRowChevron},
    {"keywordCaption", kKeywordCaption},
    {"avatarDisc", kAvatarDisc},
    {"saveHover", kSaveHover},
    {"savePressed", kSavePressed},
    {"saveDisabled", kSaveDisabled},
    {"saveDisabledText", kSaveDisabledText},
    {"requiredMark", kRequiredMark},
    {"keywordHint", kKeywordHint},
    {"signOut", kSignOut},
    {"signOutSoft", kSignOutSoft},
    {"accentFaint", kAccentFaint},
    {"aiPartnerPill", kAiPartnerPill},
    {"aiPartnerPillText", kAiPartnerPillText},
    {"aiPartnerMore", kAiPartnerMore},
    {"aiPartnerChevron", kAiPartnerChevron},
    {"aiPartnerMuted", kAiPartnerMuted},
    {"aiTextUse", kAiTextUse},
    {"aiTextUseDisabledText", kAiTextUseDisabledText},
    {"font", kFontFamily},
};

const std::pair<const char *, int> kSizes[] = {
    {"radiusSmall", kRadiusSmall},
    {"radiusField", kRadiusField},
};

QString lookUp(QStringView name)
{
    for (const auto &entry : kNames) {
        if (name == QLatin1String(entry.first))
            return QLatin1String(entry.second);
    }
    for (const auto &entry : kSizes) {
        if (name == QLatin1String(entry.first))
            return QString::number(entry.second) + QStringLiteral("px");
    }
    return QString();
}

} // namespace

QString sheet(const char *styleSheet)
{
    static const QRegularExpression placeholder(QStringLiteral("\\$([A-Za-z]+)"));
    const QString in = QString::fromUtf8(styleSheet);
    QString out;
    qsizetype done = 0;
    for (auto it = placeholder.globalMatch(in); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        out += QStringView(in).mid(done, match.capturedStart() - done);
        const QString value = lookUp(match.capturedView(1));
        if (!value.isEmpty()) {
            out += value;
        } else {
            qWarning().noquote() << "[Palette] unknown colour name" << match.captured(0);
            out += match.capturedView(0);
        }
        done = match.capturedEnd();
    }
    out += QStringView(in).mid(done);
    return out;
}

QColor colour(const char *value)
{
    if (value && value[0] == '#')
        return QColor::fromString(QLatin1StringView(value));
    static const QRegularExpression rgba(
        QStringLiteral("^rgba\\((\\d+),(\\d+),(\\d+),([0-9.]+)\\)$"));
    const QString text = QString::fromLatin1(value).remove(QLatin1Char(' '));
    const QRegularExpressionMatch match = rgba.match(text);
    if (!match.hasMatch())
        return QColor::fromString(text);
    // Style sheets drop the fraction of the alpha byte.
    const int alpha = int(match.captured(4).toDouble() * 255);
    return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                  qBound(0, alpha, 255));
}

} // namespace palette
