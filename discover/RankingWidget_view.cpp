/*
 * Builds the page once and afterwards redraws it from the page's state. updateView chooses a page
 * of the stack and, for the content page, calls renderContent, which rebuilds the column only if
 * its signature differs from the stored one. The inner board area is filled by renderBoardArea,
 * which can also run by itself without touching the rest of the column. m_boardLayout and
 * m_countdownLabel point into widgets that a rebuild drops, so they are reset, and the countdown
 * timer stopped, before the clearing. buildUi has to run before the first updateView, and
 * m_countdownTimer must exist by the first content render.
 */
#include "discover/RankingStyle.h"
#include "discover/RankingWidget.h"

#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "discover/LayoutClearing.h"
#include "discover/RankingDecorations.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>

// The page's frame, its four state pages and the content column: stale notice, activity card
// with chips, period tabs and the board area, then the list, the user's own rank and the notes.

using namespace rankingrules;
using namespace rankingui;

namespace {

// The sheets here are templates: the $names are not style sheet syntax and have to be replaced by
// palette colours before Qt parses the text, which palette::sheet does for the buttons.
constexpr char kBlueButtonSheet[] =
    "QPushButton { background: $accent; border: none; border-radius: 20px; color: white; "
    "font-size: 14px; font-weight: 600; padding: 0 24px; }"
    "QPushButton:hover { background: $accentLight; }";
// The radius of 16 in both tab sheets is half the tab height of 32 set in buildActivityCard, which
// gives round ends; change them together.
constexpr char kActiveTabSheet[] =
    "QPushButton { background: $rankGoldDeep; color: $rankTabActiveText; border: none; "
    "border-radius: 16px; font-size: 13px; font-weight: 700; padding: 0 18px; }"
    "QPushButton:hover { background: $rankGold; }";
constexpr char kTabSheet[] =
    "QPushButton { background: $rankTab; color: $rankTabText; border: none; "
    "border-radius: 16px; font-size: 13px; padding: 0 18px; }"
    "QPushButton:hover { background: $rankTabHover; }";
constexpr char kDimSmallSheet[] =
    "color: $discoverMuted; font-size: 12px; background: transparent;";
constexpr char kNoteSheet[] = "color: $discoverMuted; font-size: 11px; background: transparent;";

// The height of 40 is twice the sheet's radius of 20, so the ends form half circles. The button
// has no parent until a layout takes it.
QPushButton *blueButton(const QString &text)
{
    auto *button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedHeight(40);
    button->setMinimumWidth(120);
    button->setStyleSheet(palette::sheet(kBlueButtonSheet));
    return button;
}

QWidget *transparentWidget()
{
    auto *widget = new QWidget;
    widget->setStyleSheet(QStringLiteral("background: transparent;"));
    return widget;
}

// Returns its argument, as wrapped() does, so that the helpers can be nested around makeLabel. It
// places the text within the label, not the label within its layout.
QLabel *centred(QLabel *label)
{
    label->setAlignment(Qt::AlignCenter);
    return label;
}

QLabel *wrapped(QLabel *label)
{
    label->setWordWrap(true);
    return label;
}

// Builds a centred page of icon, title, optional subtitle and one button. The caller must add the
// result to a parent, which then owns it.
QWidget *makeStatePage(QObject *context, const QString &icon, const QString &title,
                       const QString &subtitle, const QString &buttonText,
                       std::function<void()> onClick)
{
    QWidget *page = transparentWidget();
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(32, 0, 32, 0);
    // Stretches rather than a centred layout, so a wrapped title takes the page's width.
    layout->addStretch();
    layout->addWidget(centred(makeLabel(icon, "font-size: 34px; background: transparent;")));
    layout->addSpacing(12);
    layout->addWidget(wrapped(centred(makeLabel(
        title, "color: $menuText; font-size: 15px; font-weight: 500; background: transparent;"))));
    // The gap belongs to the subtitle and goes with it, so a page without one has no double space.
    if (!subtitle.isEmpty()) {
        layout->addSpacing(5);
        layout->addWidget(centred(makeLabel(subtitle, kDimSmallSheet)));
    }
    layout->addSpacing(20);
    QPushButton *button = blueButton(buttonText);
    // With `context` as the receiver, Qt drops the connection when that object dies, so a handler
    // that captured it cannot run afterwards.
    QObject::connect(button, &QPushButton::clicked, context, std::move(onClick));
    layout->addWidget(button, 0, Qt::AlignHCenter);
    layout->addStretch();
    return page;
}

void styleTab(QPushButton *tab, bool active)
{
    tab->setStyleSheet(palette::sheet(active ? kActiveTabSheet : kTabSheet));
}

} // namespace

// Creates the fixed frame and the four pages. It is meant to run once: a second call would try to
// install another layout on the page and would overwrite the stored pointers.
void RankingWidget::buildUi()
{
    // A QWidget subclass does not paint the background of its style sheet by itself; this
    // attribute makes the style draw it.
    setAttribute(Qt::WA_StyledBackground);
    // The id selector limits the pane colour to the widget with this object name, so the children
    // do not inherit it.
    setStyleSheet(palette::sheet("#rankingWidget { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    PageHeaderOptions options;
    options.height = 52;
    options.margins = {16, 8, 16, 8};
    options.spacing = 10;
    options.backFontPx = 14;
    options.backColour = "discoverSoft";
    options.backHoverColour = "menuText";
    options.titleFontPx = 16;
    auto *header =
        new PageHeader(QStringLiteral("rankingHeader"), QStringLiteral("排行榜"), options);
    header->setStyleSheet(QStringLiteral("background: transparent;"));
    header->backButton()->setObjectName(QStringLiteral("backButton"));
    // Passes the header's signal on as the page's own, so the window need not know the header.
    connect(header, &PageHeader::backRequested, this, &RankingWidget::backRequested);
    auto *refresh = new QPushButton(QStringLiteral("⟳"));
    refresh->setObjectName(QStringLiteral("rankingRefresh"));
    refresh->setCursor(Qt::PointingHandCursor);
    // A square of 30 with the radius of 15 from the sheet below makes a circle.
    refresh->setFixedSize(30, 30);
    refresh->setToolTip(QStringLiteral("刷新"));
    refresh->setStyleSheet(palette::sheet(
        "QPushButton { background: $discoverCard; border: 1px solid $discoverCardBorder; "
        "border-radius: 15px; color: $discoverSoft; font-size: 15px; }"
        "QPushButton:hover { background: $discoverRule; color: $menuText; }"));
    connect(refresh, &QPushButton::clicked, this, &RankingWidget::refreshAll);
    header->addTrailing(refresh);
    layout->addWidget(header);

    // The pages must be added in the order of the Page enum, because its values serve as stack
    // indices: loading 0, error 1, empty 2, content 3. A page inserted between them shifts those
    // after it and needs a matching enum value.
    m_stack = new QStackedWidget;
    m_stack->setObjectName(QStringLiteral("rankingStack"));
    m_stack->setStyleSheet(QStringLiteral("background: transparent;"));
    layout->addWidget(m_stack, 1);

    QWidget *loadingPage = transparentWidget();
    auto *loadingLayout = new QVBoxLayout(loadingPage);
    loadingLayout->setContentsMargins(0, 40, 0, 0);
    loadingLayout->setAlignment(Qt::AlignCenter);
    loadingLayout->addWidget(new ArcSpinner(QLatin1String(palette::kRankGold), 32), 0,
                             Qt::AlignHCenter);
    loadingLayout->addWidget(centred(makeLabel(QStringLiteral("加载中…"), kDimSmallSheet)));
    m_stack->addWidget(loadingPage);

    QWidget *errorPage = transparentWidget();
    auto *errorLayout = new QVBoxLayout(errorPage);
    errorLayout->setContentsMargins(32, 0, 32, 0);
    errorLayout->addStretch();
    errorLayout->addWidget(
        centred(makeLabel(QStringLiteral("📡"), "font-size: 30px; background: transparent;")));
    errorLayout->addSpacing(12);
    // Starts empty; updateView fills it just before the error page is shown.
    m_errorLabel = wrapped(centred(
        makeLabel(QString(), "color: $discoverSoft; font-size: 14px; background: transparent;")));
    m_errorLabel->setObjectName(QStringLiteral("rankingError"));
    errorLayout->addWidget(m_errorLabel);
    errorLayout->addSpacing(20);
    QPushButton *retry = blueButton(QStringLiteral("重新加载"));
    retry->setObjectName(QStringLiteral("rankingRetry"));
    connect(retry, &QPushButton::clicked, this, &RankingWidget::refreshAll);
    errorLayout->addWidget(retry, 0, Qt::AlignHCenter);
    errorLayout->addStretch();
    m_stack->addWidget(errorPage);

    // The empty page has no member of its own, as its texts never change after this.
    m_stack->addWidget(makeStatePage(this, QStringLiteral("🏆"),
                                     QStringLiteral("当前没有进行中的冲榜活动"),
                                     QStringLiteral("活动上线后会在这里展示"),
                                     QStringLiteral("重新加载"), [this] { refreshAll(); }));

    m_scrollArea = new QScrollArea;
    m_scrollArea->setObjectName(QStringLiteral("rankingScroll"));
    // Lets the content follow the width of the viewport. With the horizontal bar switched off,
    // anything wider could not be reached by a scroll bar.
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setStyleSheet(palette::sheet(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 8px; background: transparent; }"
        "QScrollBar::handle:vertical { background: $switchOff; border-radius: 4px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));
    QWidget *scrolled = transparentWidget();
    auto *scrolledLayout = new QVBoxLayout(scrolled);
    scrolledLayout->setContentsMargins(0, 0, 0, 0);
    scrolledLayout->setSpacing(0);
    // The content is the only item with a stretch factor, so it grows first, up to its maximum of
    // 600. What is left is split between the two outer stretches: a width of 1000 leaves 200 on
    // each side, while at 500 the content takes it all.
    auto *centring = new QHBoxLayout;
    centring->setContentsMargins(0, 0, 0, 0);
    centring->addStretch();
    m_contentWidget = transparentWidget();
    m_contentWidget->setObjectName(QStringLiteral("rankingContent"));
    m_contentWidget->setMaximumWidth(600);
    m_contentLayout = new QVBoxLayout(m_contentWidget);
    m_contentLayout->setContentsMargins(16, 0, 16, 24);
    m_contentLayout->setSpacing(0);
    centring->addWidget(m_contentWidget, 1);
    centring->addStretch();
    scrolledLayout->addLayout(centring);
    m_scrollArea->setWidget(scrolled);
    m_stack->addWidget(m_scrollArea);
    // Agrees with m_loading, which starts as true, so the page is right even before the first
    // updateView.
    m_stack->setCurrentIndex(LoadingPage);
}

// Goes through the public getters, so it needs no access to private members. Whatever new value
// the column draws has to feed the signature too, or a change of it alone will not cause a
// rebuild.
QString computeContentSignature(const RankingWidget &page)
{
    return contentSignature(page.periodType(), page.board(), page.config());
}

// To be called after a change of state. It derives the page anew from the flags and the board each
// time, so no caller has to know which page was shown before.
void RankingWidget::updateView()
{
    const int page = statePage(m_loading, m_board.errorText, m_noActivity,
                               !m_board.entries.isEmpty(), m_board.hasBoard);
    // The label is written before the stack switches, so an older message does not appear first.
    if (page == ErrorPage)
        m_errorLabel->setText(servertext::shown(m_board.errorText));
    m_stack->setCurrentIndex(page);
    // The column is built only when it is to be seen; on the other pages it keeps its former
    // widgets and signature.
    if (page == ContentPage)
        renderContent();
}

// Rebuilds the whole column or nothing. An unchanged signature leaves the widgets alone, so a
// refresh that brings the same data costs no rebuild and does not disturb the scroll position.
void RankingWidget::renderContent()
{
    // Without buildUi there is no column to fill.
    if (!m_contentLayout)
        return;
    const QString signature = computeContentSignature(*this);
    if (signature == m_contentSignature)
        return;
    // Stored before the building starts, so a nested call with the same state returns at the check
    // above instead of building twice.
    m_contentSignature = signature;
    // Both pointers lead into the widgets about to be cleared. With them reset and the timer
    // stopped, nothing is left that refers to the old card.
    m_boardLayout = nullptr;
    m_countdownLabel = nullptr;
    m_countdownTimer->stop();
    discoverui::clearLayout(m_contentLayout);
    if (!m_board.staleNotice.isEmpty()) {
        QWidget *card = makeCard(QLatin1String(palette::kRankStaleCard), 10, QString());
        card->setProperty("rankingRole", QStringLiteral("stale"));
        auto *row = new QHBoxLayout(card);
        row->setContentsMargins(12, 8, 12, 8);
        row->addWidget(makeLabel(m_board.staleNotice,
                                 "color: $rankWarm; font-size: 12px; background: transparent;"));
        row->addStretch();
        m_contentLayout->addWidget(card);
        m_contentLayout->addSpacing(6);
    }
    // Also sets m_boardLayout, fills the board area and, for a board not open yet, starts the
    // countdown again.
    m_contentLayout->addWidget(buildActivityCard());
    // The podium covers the first three entries, so the list card appears from the fourth: 3
    // entries give no card, 4 give a card with a single row.
    if (m_board.entries.size() > 3) {
        m_contentLayout->addSpacing(14);
        m_contentLayout->addWidget(buildRankList());
    }
    // The user's rank means nothing while a board is loading or before it opens. An open board
    // without entries still gets the card.
    if (!m_board.boardLoading && m_board.meta.emptyReason.isEmpty()) {
        m_contentLayout->addSpacing(14);
        m_contentLayout->addWidget(buildMyRankCard());
    }
    m_contentLayout->addSpacing(14);
    m_contentLayout->addWidget(buildRuleNotes());
    // Takes up the spare height, so that a short column stays at the top instead of being spread
    // out.
    m_contentLayout->addStretch();
}

// Builds titles and chips, the period tabs and, below them, the board area. It sets m_boardLayout
// as a side effect and must therefore run after the old column was cleared.
QWidget *RankingWidget::buildActivityCard()
{
    QWidget *card = makeCard(QLatin1String(palette::kRankActivityCard), 20,
                             QLatin1String(palette::kDiscoverCardBorder));
    card->setProperty("rankingRole", QStringLiteral("activity"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(0);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(10);
    auto *titles = new QVBoxLayout;
    titles->setContentsMargins(0, 0, 0, 0);
    titles->setSpacing(4);
    auto *title = new ElidedLabel(servertext::name(m_config.boardTitle));
    title->setObjectName(QStringLiteral("rankingTitle"));
    title->setStyleSheet(palette::sheet(
        "color: $rankGold; font-size: 22px; font-weight: 800; background: transparent;"));
    titles->addWidget(title);
    // The activity's own name comes first, and the name sent with the board stands in when there
    // is no activity or its name is empty. If both are empty the line is left out.
    const QString subtitle =
        m_hasActivity && !m_activity.name.isEmpty() ? m_activity.name : m_board.meta.activityName;
    if (!subtitle.isEmpty()) {
        auto *sub = new ElidedLabel(servertext::name(subtitle));
        sub->setObjectName(QStringLiteral("rankingSubtitle"));
        sub->setStyleSheet(palette::sheet(kDimSmallSheet));
        titles->addWidget(sub);
    }
    top->addLayout(titles, 1);
    auto *chips = new QVBoxLayout;
    chips->setContentsMargins(0, 0, 0, 0);
    chips->setSpacing(4);
    chips->setAlignment(Qt::AlignRight | Qt::AlignTop);
    const QString chipBackground = translucentColor(QLatin1String(palette::kOnAccent));
    for (const QString &text : boardChips(m_board, m_activity, m_hasActivity, m_config)) {
        QLabel *chip = makeChip(text, chipBackground, QLatin1String(palette::kRankChipText));
        chip->setObjectName(QStringLiteral("rankingChip"));
        chips->addWidget(chip, 0, Qt::AlignRight);
    }
    top->addLayout(chips);
    layout->addLayout(top);
    layout->addSpacing(14);

    auto *tabs = new QHBoxLayout;
    tabs->setContentsMargins(0, 0, 0, 0);
    tabs->setSpacing(10);
    // Falls back to the current period alone, so there is a tab even when no activity lists its
    // periods: with m_periodType "day" that is one active tab.
    const QStringList periods = m_hasActivity && !m_activity.periodTypes.isEmpty()
                                    ? m_activity.periodTypes
                                    : QStringList{m_periodType};
    for (const QString &period : periods) {
        auto *tab = new QPushButton(servertext::name(periodLabel(period)));
        tab->setObjectName(QStringLiteral("rankingTab"));
        // Keeps the raw period key on the tab, since its text is only a label derived from it.
        tab->setProperty("period", period);
        tab->setCursor(Qt::PointingHandCursor);
        tab->setFixedHeight(32);
        // Compares keys, not labels. If m_periodType is not in the activity's list, no tab is
        // drawn as active.
        styleTab(tab, period == m_periodType);
        // The key is captured by value because the loop's reference is gone when the click comes.
        connect(tab, &QPushButton::clicked, this, [this, period] { selectPeriod(period); });
        tabs->addWidget(tab);
    }
    tabs->addStretch();
    layout->addLayout(tabs);
    layout->addSpacing(16);

    // A container of its own, so the board area can be cleared and refilled while the titles and
    // tabs stay.
    QWidget *boardArea = transparentWidget();
    boardArea->setObjectName(QStringLiteral("rankingBoardArea"));
    m_boardLayout = new QVBoxLayout(boardArea);
    m_boardLayout->setContentsMargins(0, 0, 0, 0);
    m_boardLayout->setSpacing(0);
    layout->addWidget(boardArea);
    // Must come after m_boardLayout is set. With a null pointer it would call renderContent, which
    // finds the signature already stored and returns, and the area would stay empty.
    renderBoardArea();
    return card;
}

// Replaces only the contents of the board area. It leaves m_contentSignature as it is, so a later
// renderContent still compares against the state of the last full build.
void RankingWidget::renderBoardArea()
{
    // No card has been built yet, so the full render is needed; it comes back here through
    // buildActivityCard.
    if (!m_boardLayout) {
        renderContent();
        return;
    }
    // As in renderContent, the label and its timer are let go before the widgets are cleared; only
    // buildPreOpeningCard starts them again.
    m_countdownLabel = nullptr;
    m_countdownTimer->stop();
    discoverui::clearLayout(m_boardLayout);
    // The order of the cases matters: loading hides whatever the board holds, and a reason for
    // being empty wins over entries. The text for an empty board is left for a board that is
    // loaded, open and without entries.
    if (m_board.boardLoading) {
        QWidget *holder = transparentWidget();
        holder->setObjectName(QStringLiteral("rankingBoardSpinner"));
        holder->setFixedHeight(180);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(Qt::AlignCenter);
        layout->addWidget(new ArcSpinner(QLatin1String(palette::kRankGold), 32), 0,
                          Qt::AlignHCenter);
        m_boardLayout->addWidget(holder);
    } else if (!m_board.meta.emptyReason.isEmpty()) {
        m_boardLayout->addWidget(buildPreOpeningCard());
    } else if (!m_board.entries.isEmpty()) {
        m_boardLayout->addWidget(buildPodium());
    } else {
        QWidget *holder = transparentWidget();
        holder->setFixedHeight(120);
        auto *layout = new QVBoxLayout(holder);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setAlignment(Qt::AlignCenter);
        QLabel *none =
            centred(makeLabel(QStringLiteral("暂无上榜用户"),
                              "color: $discoverMuted; font-size: 14px; background: transparent;"));
        none->setObjectName(QStringLiteral("rankingNoRows"));
        layout->addWidget(none);
        m_boardLayout->addWidget(holder);
    }
}

// The board exists but is not open yet: why, when it opens, and the time left.
QWidget *RankingWidget::buildPreOpeningCard()
{
    QWidget *card = makeCard(QLatin1String(palette::kRankPreOpenCard), 16, QString());
    card->setProperty("rankingRole", QStringLiteral("preOpening"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 20, 16, 20);
    layout->setSpacing(0);
    layout->addWidget(
        centred(makeLabel(QStringLiteral("⏳"), "font-size: 30px; background: transparent;")));
    layout->addSpacing(10);
    layout->addWidget(wrapped(centred(makeLabel(
        servertext::shown(m_board.meta.emptyReason),
        "color: $menuText; font-size: 15px; font-weight: 600; background: transparent;"))));
    // An instant of 0 or less means that no opening time is known. The card then shows the reason
    // and the closing hint, without date or countdown, and the timer stays stopped.
    const qint64 start = openingInstant(m_board.meta, m_activity, m_hasActivity);
    if (start > 0) {
        layout->addSpacing(6);
        // Shown in the board's time zone, not necessarily the user's. The pattern has no leading
        // zeros for month and day: 5 March, 08:05 reads "3月5日 08:05 开榜".
        QLabel *opens = centred(makeLabel(
            formatInZone(start, boardZone(m_board.meta, m_config), QStringLiteral("M月d日 HH:mm")) +
                QStringLiteral(" 开榜"),
            kDimSmallSheet));
        opens->setObjectName(QStringLiteral("rankingOpensAt"));
        layout->addWidget(opens);
        layout->addSpacing(10);
        const QString left = countdownText(start);
        // The label is created even when the text is empty, and is merely hidden, so the pointer
        // is valid for as long as the timer runs.
        m_countdownLabel = centred(makeLabel(
            left, "color: $rankGold; font-size: 26px; font-weight: 800; background: transparent;"));
        m_countdownLabel->setObjectName(QStringLiteral("rankingCountdown"));
        m_countdownLabel->setVisible(!left.isEmpty());
        layout->addWidget(m_countdownLabel);
        // Runs until the next render of the board area or the column stops it. Starting it again
        // is harmless, as QTimer simply restarts with the given interval.
        m_countdownTimer->start(kCountdownIntervalMs);
    }
    layout->addSpacing(8);
    layout->addWidget(
        wrapped(centred(makeLabel(QStringLiteral("榜已就绪，开榜后这里会变成前三名领奖台"),
                                  "color: $rankHint; font-size: 11px; background: transparent;"))));
    return card;
}

// Puts the board's own note, if it has one, above the two fixed lines. The signature covers the
// board, so a changed note leads to a rebuild.
QWidget *RankingWidget::buildRuleNotes()
{
    auto *notes = new QWidget;
    notes->setObjectName(QStringLiteral("rankingNotes"));
    auto *layout = new QVBoxLayout(notes);
    layout->setContentsMargins(16, 14, 16, 0);
    layout->setSpacing(2);
    if (!m_board.meta.note.isEmpty()) {
        layout->addWidget(wrapped(makeLabel(servertext::shown(m_board.meta.note), kNoteSheet)));
        layout->addSpacing(4);
    }
    layout->addWidget(wrapped(makeLabel(
        QStringLiteral("· 金币相同可能并列，名次以服务端为准；0 金币不上榜"), kNoteSheet)));
    // The 30 seconds are written out in the text; they match kRefreshIntervalMs (30000 / 1000 =
    // 30) and have to be changed along with it.
    layout->addWidget(wrapped(
        makeLabel(QStringLiteral("· 榜单为公开信息，不含用户隐私；每 30 秒自动刷新"), kNoteSheet)));
    return notes;
}
