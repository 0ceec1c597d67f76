/*
 * Turns m_board into widget trees without a parent, which the caller puts into its own layouts.
 * The podium takes the first three entries by their position, the list card takes those after
 * them, and the last card reads m_board.myRank. The builders read the page's state once and store
 * no widget in a member, so new data shows only after the caller builds again. Input leaves by two
 * ways: a podium click calls resolveProfile, and the link of an unranked user emits
 * coinEarnRequested.
 */
#include "discover/RankingStyle.h"
#include "discover/RankingWidget.h"

#include "core/Palette.h"
#include "core/ServerText.h"
#include "discover/ClickWidget.h"
#include "discover/RankingDecorations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// The podium of the first three places, the rank list from place 4 on and the user's own rank.

using namespace rankingrules;
using namespace rankingui;

namespace {

// The measures and colours in which one podium place differs from another. The colours are
// borrowed pointers to palette constants, so a copy of the struct is cheap and owns nothing.
struct PodiumPlace
{
    int diameter;
    int baseHeight;
    const char *baseColor;
    const char *ringColor;
};

// The base heights 66, 54 and 40 give the steps of the podium: the columns are aligned at the
// bottom, so a taller base lifts its avatar and texts higher.
PodiumPlace podiumPlace(int place)
{
    switch (place) {
    case 1:
        return {68, 66, palette::kRankGoldDeep, palette::kRankRingGold};
    case 2:
        return {52, 54, palette::kRankSilver, palette::kRankRingSilver};
    // Place 3, and also whatever other number is passed; buildPodium asks for 1 to 3 only.
    default:
        return {46, 40, palette::kRankBronze, palette::kRankRingBronze};
    }
}

// The label has no parent yet; the layout it is added to hands it to the widget that owns the
// layout.
ElidedLabel *centredElided(const QString &text, const QString &styleSheet)
{
    auto *label = new ElidedLabel(text);
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(styleSheet);
    return label;
}

// Fills the markers in order, so 13 and "700" give "font-size: 13px; font-weight: 700". The colour
// must be a finished value, since $names are not resolved here.
QString podiumTextSheet(const char *color, int px, const char *weight)
{
    return QStringLiteral("color: %1; font-size: %2px; font-weight: %3; background: transparent;")
        .arg(QLatin1String(color))
        .arg(px)
        .arg(QLatin1String(weight));
}

// The row belongs to nobody until the caller passes it to addLayout; a row that is never added
// would leak.
QHBoxLayout *bareRow(int spacing)
{
    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);
    return row;
}

// Installs the layout on `owner`, which must not have one yet: Qt refuses a second layout on the
// same widget.
QVBoxLayout *bareColumn(QWidget *owner, int spacing)
{
    auto *column = new QVBoxLayout(owner);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(spacing);
    return column;
}

// The declaration has no selector, so it reaches the children too. A child that needs a fill, such
// as the podium base, sets a sheet of its own, which wins over the inherited one.
QWidget *transparentWidget(const QString &name)
{
    auto *widget = new QWidget;
    widget->setObjectName(name);
    widget->setStyleSheet(QStringLiteral("background: transparent;"));
    return widget;
}

} // namespace

// Lays out three columns of equal stretch even when there are fewer entries, so that first place
// stays in the middle.
QWidget *RankingWidget::buildPodium()
{
    QWidget *podium = transparentWidget(QStringLiteral("rankingPodium"));
    podium->setMinimumHeight(196);
    auto *row = new QHBoxLayout(podium);
    row->setContentsMargins(0, 26, 0, 0);
    row->setSpacing(8);
    // Left to right on screen, which puts the winner between second and third place.
    for (int place : {2, 1, 3}) {
        // With two entries, places 2 and 1 are built and place 3 becomes an empty column. The test
        // also guards the unchecked index in buildPodiumPlace.
        if (m_board.entries.size() < place) {
            QWidget *placeholder = transparentWidget(QStringLiteral("podiumPlaceholder"));
            // The podium's minimum of 196 less its top margin of 26 leaves these 170.
            placeholder->setMinimumHeight(170);
            row->addWidget(placeholder, 1, Qt::AlignBottom);
            continue;
        }
        row->addWidget(buildPodiumPlace(place), 1, Qt::AlignBottom);
    }
    return podium;
}

// Stacks crown or gap, avatar, name, coins and base from top to bottom. `place` counts from 1 and
// must not exceed the number of entries, because at() does not accept an index past the end.
QWidget *RankingWidget::buildPodiumPlace(int place)
{
    // A copy, since the click handler below needs the entry after m_board may have been replaced.
    const RankEntry entry = m_board.entries.at(place - 1);
    const PodiumPlace look = podiumPlace(place);
    const bool first = place == 1;
    QWidget *column = transparentWidget(QStringLiteral("podiumPlace%1").arg(place));
    QVBoxLayout *layout = bareColumn(column, 0);
    if (first) {
        auto *crown = new CrownHost;
        crown->setStyleSheet(QStringLiteral("background: transparent;"));
        layout->addWidget(crown);
    } else {
        // The lower places have no crown and get a fixed gap in its stead.
        layout->addSpacing(32);
    }

    // Only the avatar is wrapped in the clickable widget; name, coins and base stay outside it.
    auto *click = new ClickWidget;
    click->setObjectName(QStringLiteral("podiumClick"));
    click->setStyleSheet(QStringLiteral("background: transparent;"));
    QVBoxLayout *clickLayout = bareColumn(click, 0);
    clickLayout->setAlignment(Qt::AlignCenter);
    AvatarCircle *avatar = nullptr;
    if (first) {
        auto *halo = new HaloBox(look.diameter);
        avatar = halo->avatar();
        clickLayout->addWidget(halo, 0, Qt::AlignHCenter);
    } else {
        avatar = new AvatarCircle(look.diameter);
        // Lets mouse events pass through to the ClickWidget around the avatar, which would
        // otherwise not be the widget they are aimed at.
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        clickLayout->addWidget(avatar, 0, Qt::AlignHCenter);
    }
    loadRankAvatar(avatar, entry.avatarUrl, initialOf(entry.nickname),
                   QLatin1String(look.ringColor), 2, QLatin1String(palette::kRankPodiumAvatar),
                   QLatin1String(palette::kRankChipText));
    // The badge follows the same condition as the click: without a user id there is nobody to look
    // up, so the place gets no badge, hand cursor or handler.
    avatar->setShowBadge(!entry.userId.isEmpty());
    avatar->update();
    if (!entry.userId.isEmpty()) {
        click->setCursor(Qt::PointingHandCursor);
        // Captures the entry by value, so the click asks for the user who was drawn here, whatever
        // the board holds by then.
        click->onClick = [this, entry] { resolveProfile(entry); };
    }
    click->watchChildren();
    layout->addWidget(click, 0, Qt::AlignHCenter);
    layout->addSpacing(first ? 8 : 6);

    layout->addWidget(centredElided(servertext::name(entry.nickname),
                                    first ? podiumTextSheet(palette::kMenuText, 13, "700")
                                          : podiumTextSheet(palette::kDiscoverSoft, 12, "600")));
    layout->addSpacing(2);
    layout->addWidget(centredElided(QString::number(entry.totalCoins),
                                    first ? podiumTextSheet(palette::kRankGold, 18, "800")
                                          : podiumTextSheet(palette::kRankGold, 14, "700")));
    layout->addSpacing(6);

    auto *base = new QWidget;
    base->setObjectName(QStringLiteral("podiumBase"));
    base->setFixedHeight(look.baseHeight);
    base->setAttribute(Qt::WA_StyledBackground);
    // The id selector keeps the fill and the rounded corners on the base itself and off the number
    // label inside it.
    base->setStyleSheet(QStringLiteral("#podiumBase { background-color: %1; "
                                       "border-top-left-radius: 12px; "
                                       "border-top-right-radius: 12px; }")
                            .arg(QLatin1String(look.baseColor)));
    auto *baseLayout = new QVBoxLayout(base);
    baseLayout->setContentsMargins(0, 0, 0, 0);
    // The number is the position on the podium, not entry.rank, which the list rows show.
    auto *number = new QLabel(QString::number(place));
    number->setAlignment(Qt::AlignCenter);
    number->setStyleSheet(
        QStringLiteral("color: %1; font-size: %2px; font-weight: 800; background: transparent;")
            .arg(QLatin1String(first ? palette::kRankPlaceOneText : palette::kRankPlaceText))
            .arg(first ? 30 : 22));
    baseLayout->addWidget(number);
    layout->addWidget(base);
    return column;
}

// Places 4 on, one widget row each, at most kMaxListRows of them.
QWidget *RankingWidget::buildRankList()
{
    QWidget *card = makeCard(QLatin1String(palette::kDiscoverCard), 16,
                             QLatin1String(palette::kDiscoverCardBorder));
    card->setProperty("rankingRole", QStringLiteral("list"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(0, 2, 0, 2);
    layout->setSpacing(0);
    // `end` is an index, so the three podium entries count towards it: 250 entries give min(250,
    // 103) = 103, which is indices 3 to 102 and thus 100 rows. With three entries or fewer the
    // loop does not run and the card stays empty.
    const int end = int(qMin<qsizetype>(m_board.entries.size(), 3 + kMaxListRows));
    for (int i = 3; i < end; ++i) {
        layout->addWidget(buildListRow(m_board.entries.at(i)));
        // Dividers stand between rows only. Five entries give rows for indices 3 and 4 with one
        // divider, and none after the last.
        if (i + 1 == end)
            break;
        QWidget *divider = transparentWidget(QStringLiteral("rankDivider"));
        divider->setFixedHeight(1);
        auto *dividerLayout = new QHBoxLayout(divider);
        // The left margin starts the line further in than the rank number, so it does not cross
        // the full width of the card.
        dividerLayout->setContentsMargins(62, 0, 0, 0);
        dividerLayout->setSpacing(0);
        auto *line = new QWidget;
        line->setFixedHeight(1);
        line->setAttribute(Qt::WA_StyledBackground);
        line->setStyleSheet(palette::sheet("background-color: $discoverCardBorder;"));
        dividerLayout->addWidget(line);
        layout->addWidget(divider);
    }
    return card;
}

// Three parts side by side: rank and optional avatar, a middle column that takes the spare width,
// and the coins. The two config switches add or drop parts without changing the row's height of
// 60.
QWidget *RankingWidget::buildListRow(const RankEntry &entry)
{
    QWidget *row = transparentWidget(QStringLiteral("rankRow"));
    row->setFixedHeight(60);
    // Its centring stretches must not make the list card claim the column's spare height.
    row->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 0, 14, 0);
    layout->setSpacing(8);
    // The entry's own rank rather than its index, so tied users can show the same number.
    QLabel *rank = makeLabel(
        QString::number(entry.rank),
        "color: $discoverMuted; font-size: 15px; font-weight: 700; background: transparent;");
    // A fixed width keeps avatars and names in line whether the rank has one digit or three.
    rank->setFixedWidth(30);
    rank->setAlignment(Qt::AlignCenter);
    layout->addWidget(rank);
    if (m_config.showAvatar) {
        auto *avatar = new AvatarCircle(38);
        avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
        // The empty colour and the 0 stand where the podium passes its ring colour and 2.
        loadRankAvatar(avatar, entry.avatarUrl, initialOf(entry.nickname), QString(), 0,
                       QLatin1String(palette::kRankListAvatar),
                       QLatin1String(palette::kRankListInitial));
        layout->addWidget(avatar, 0, Qt::AlignVCenter);
    }
    layout->addSpacing(10);

    auto *middle = new QVBoxLayout;
    middle->setContentsMargins(0, 0, 0, 0);
    middle->setSpacing(2);
    middle->addStretch();
    QHBoxLayout *nameRow = bareRow(6);
    auto *name = new ElidedLabel(servertext::name(entry.nickname));
    name->setObjectName(QStringLiteral("rankName"));
    name->setMinimumWidth(40);
    name->setStyleSheet(palette::sheet(
        "color: $menuText; font-size: 15px; font-weight: 600; background: transparent;"));
    // The stretch gives the name the width left over by the prize chip, which keeps its natural
    // size.
    nameRow->addWidget(name, 1);
    if (!entry.prize.isEmpty()) {
        QLabel *prize =
            makeChip(servertext::name(entry.prize), QLatin1String(palette::kRankPrizeChip),
                     QLatin1String(palette::kRankWarm));
        prize->setObjectName(QStringLiteral("rankPrize"));
        nameRow->addWidget(prize, 0, Qt::AlignVCenter);
    }
    middle->addLayout(nameRow);
    if (m_config.showRechargeSplit) {
        QLabel *split =
            makeLabel(QStringLiteral("充值 %1 · 其他 %2")
                          .arg(entry.rechargeCoins)
                          .arg(entry.nonrechargeCoins),
                      "color: $discoverMuted; font-size: 11px; background: transparent;");
        split->setObjectName(QStringLiteral("rankSplit"));
        middle->addWidget(split);
    }
    middle->addStretch();
    layout->addLayout(middle, 1);
    layout->addSpacing(8);

    auto *right = new QVBoxLayout;
    right->setContentsMargins(0, 0, 0, 0);
    right->setSpacing(2);
    right->addStretch();
    QLabel *coins =
        makeLabel(QString::number(entry.totalCoins),
                  "color: $rankCoins; font-size: 16px; font-weight: 800; background: transparent;");
    coins->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    right->addWidget(coins);
    QLabel *unit = makeLabel(QStringLiteral("金币"),
                             "color: $discoverMuted; font-size: 11px; background: transparent;");
    unit->setAlignment(Qt::AlignRight | Qt::AlignBottom);
    right->addWidget(unit);
    right->addStretch();
    layout->addLayout(right);
    return row;
}

// Has two forms under the same heading: coins and gap for a user on the board, or a link to
// earning coins for one who is not. The first returns early, so the link is never built for a
// ranked user.
QWidget *RankingWidget::buildMyRankCard()
{
    QWidget *card = makeCard(QLatin1String(palette::kDiscoverCard), 16,
                             QLatin1String(palette::kDiscoverCardBorder));
    card->setProperty("rankingRole", QStringLiteral("myRank"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);
    const MyRank &mine = m_board.myRank;
    // Decides both the style of the place text and which lower half is built, so the two cannot
    // disagree.
    const bool ranked = onBoard(mine);

    QHBoxLayout *top = bareRow(6);
    top->addWidget(makeLabel(QStringLiteral("🎖"), "font-size: 14px; background: transparent;"));
    top->addWidget(
        makeLabel(QStringLiteral("我的名次"),
                  "color: $menuText; font-size: 14px; font-weight: 600; background: transparent;"));
    top->addStretch();
    QLabel *place = makeLabel(
        myPlaceText(mine),
        ranked ? "color: $rankMine; font-size: 20px; font-weight: 800; background: transparent;"
               : "color: $discoverMuted; font-size: 15px; font-weight: 600; "
                 "background: transparent;");
    place->setObjectName(QStringLiteral("myRankPlace"));
    top->addWidget(place);
    layout->addLayout(top);
    layout->addSpacing(8);

    if (ranked) {
        QHBoxLayout *row = bareRow(8);
        row->addWidget(
            makeLabel(QStringLiteral("已获 %1 金币").arg(mine.totalCoins),
                      "color: $discoverSoft; font-size: 12px; background: transparent;"));
        // The gap is measured with the size of the board, taken from its meta data or the
        // activity. An empty text means there is nothing to tell, and the label is left out.
        const QString gap = gapText(mine, topSize(m_board.meta, m_activity, m_hasActivity));
        if (!gap.isEmpty()) {
            QLabel *gapLabel =
                makeLabel(gap, "color: $accent; font-size: 12px; background: transparent;");
            gapLabel->setObjectName(QStringLiteral("myRankGap"));
            row->addWidget(gapLabel);
        }
        row->addStretch();
        layout->addLayout(row);
        return card;
    }
    auto *link = new ClickWidget;
    link->setObjectName(QStringLiteral("coinEarnLink"));
    link->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *linkLayout = new QHBoxLayout(link);
    linkLayout->setContentsMargins(0, 0, 0, 0);
    linkLayout->addWidget(
        makeLabel(QStringLiteral("去赚金币，冲上榜 ›"),
                  "color: $accent; font-size: 12px; font-weight: 500; background: transparent;"));
    linkLayout->addStretch();
    link->setCursor(Qt::PointingHandCursor);
    // Only reports the wish; where it leads is up to whoever is connected to the signal.
    link->onClick = [this] { emit coinEarnRequested(); };
    link->watchChildren();
    layout->addWidget(link);
    return card;
}
