/*
 * Turns style sheets with $name placeholders into finished ones, and colour strings into QColor.
 * Names are resolved in lookUp(), which tries the shared table, then the registered colours, then
 * the sizes. sheet() uses it to substitute, and registerColours() uses it to refuse names already
 * taken. The registered list is shared state without a lock, and a sheet sees only the colours
 * registered before it is expanded.
 */
#include "core/Palette.h"

#include <QColor>
#include <QDebug>
#include <QRegularExpression>

#include <utility>
#include <vector>

namespace palette {

namespace {

// A shared constant can be written as $name only if it has a row here. The row order is also the
// order in which colourNames() lists them.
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
    {"walletPayHover", kWalletPayHover},
    {"roomOwnCard", kRoomOwnCard},
    {"accentFaint", kAccentFaint},
    {"font", kFontFamily},
};

// Kept as numbers; lookUp() adds the unit, so "border-radius: $radiusSmall;" becomes
// "border-radius: 8px;".
const std::pair<const char *, int> kSizes[] = {
    {"radiusSmall", kRadiusSmall},
    {"radiusField", kRadiusField},
};

// The feature colours registered so far, by $name; filled before main() by the features' headers.
std::vector<std::pair<QString, const char *>> &registered()
{
    // Being local to the function, the list is built on first use, so static initialisers of other
    // units can register in whatever order they run. The names are copied but the values are kept
    // as pointers, so the value strings must outlive the list.
    static std::vector<std::pair<QString, const char *>> colours;
    return colours;
}

// Drops the first character, whatever it is, and lowers the next: "kRankGold" becomes "RankGold",
// then "rankGold". A constant of one character gives an empty name.
QString sheetName(const char *constant)
{
    QString name = QString::fromLatin1(constant).mid(1);
    if (!name.isEmpty())
        name[0] = name.at(0).toLower();
    return name;
}

// Only ASCII letters belong to a name, so a digit, a hyphen or a Chinese character directly after
// it ends it.
bool isAsciiLetter(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

// An empty result means the name is unknown, so a colour registered with an empty value would
// count as unknown too.
QString lookUp(QStringView name)
{
    for (const auto &entry : kNames) {
        if (name == QLatin1String(entry.first))
            return QLatin1String(entry.second);
    }
    for (const auto &entry : registered()) {
        if (name == entry.first)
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
    // A scan, not a regular expression: the sign-in page's sheets go through here before the
    // first window, where compiling a pattern cost more than all the substitutions.
    const QString in = QString::fromUtf8(styleSheet);
    const QStringView text(in);
    QString out;
    out.reserve(in.size());
    // Everything before done has been dealt with. For "color: $text;" the '$' is at 7 and the name
    // ends at 12: "color: " is copied, "#e8eaf0" follows, done becomes 12, and the final append
    // adds ";".
    qsizetype done = 0;
    for (qsizetype at = in.indexOf(u'$'); at >= 0; at = in.indexOf(u'$', at + 1)) {
        // Takes the longest run of letters, so $accentHover is never read as $accent followed by
        // "Hover".
        qsizetype end = at + 1;
        while (end < in.size() && isAsciiLetter(in.at(end)))
            ++end;
        // A '$' with no letter after it is plain text; done stays put, so the next copy carries it
        // along.
        if (end == at + 1)
            continue;
        out += text.mid(done, at - done);
        const QString value = lookUp(text.mid(at + 1, end - at - 1));
        if (!value.isEmpty()) {
            out += value;
        } else {
            // An unknown name stays in the sheet as written, '$' included, and the rest is still
            // expanded.
            qWarning().noquote() << "[Palette] unknown colour name" << text.mid(at, end - at);
            out += text.mid(at, end - at);
        }
        done = end;
        // The loop searches on from at + 1, which is now end, so a placeholder directly after this
        // one is found as well.
        at = end - 1;
    }
    out += text.mid(done);
    return out;
}

// The first registration of a name wins; a refused one is skipped and the rest of the table still
// goes in. Each name is added before the next is checked, so a repeat within one table is caught
// too.
bool registerColours(const ColourName *table, std::size_t count)
{
    bool allNew = true;
    for (std::size_t i = 0; i < count; ++i) {
        const QString name = sheetName(table[i].constant);
        if (!lookUp(name).isEmpty()) {
            qWarning().noquote() << "[Palette] colour name registered twice:" << name;
            allNew = false;
            continue;
        }
        registered().emplace_back(name, table[i].value);
    }
    return allNew;
}

QStringList colourNames()
{
    QStringList names;
    for (const auto &entry : kNames) {
        // The font shares the table so that sheets can use $font, but it is no colour and is left
        // out here.
        if (qstrcmp(entry.first, "font") != 0)
            names.append(QLatin1String(entry.first));
    }
    for (const auto &entry : registered())
        names.append(entry.first);
    return names;
}

// Strings with '#' go straight to Qt, which reads eight digits as alpha first: "#64000000" is
// black with alpha 100. Text that fits neither '#' nor rgba() is tried as a colour name; null or
// unreadable text gives an invalid QColor.
QColor colour(const char *value)
{
    if (value && value[0] == '#')
        return QColor::fromString(QLatin1StringView(value));
    static const QRegularExpression rgba(
        QStringLiteral("^rgba\\((\\d+),(\\d+),(\\d+),([0-9.]+)\\)$"));
    // The pattern has no room for spaces, so they are removed first and "rgba(0, 0, 0, 0.5)"
    // matches as well.
    const QString text = QString::fromLatin1(value).remove(QLatin1Char(' '));
    const QRegularExpressionMatch match = rgba.match(text);
    if (!match.hasMatch())
        return QColor::fromString(text);
    // Style sheets drop the fraction of the alpha byte.
    const int alpha = int(match.captured(4).toDouble() * 255);
    // An alpha of 0.06 gives 15.3 and is cut to 15; one of 1.5 gives 382 and is held at 255.
    return QColor(match.captured(1).toInt(), match.captured(2).toInt(), match.captured(3).toInt(),
                  qBound(0, alpha, 255));
}

} // namespace palette
