/*
 * Lays out the page's scrolling frame, fills its two app grids and keeps the user's app list, the
 * edit mode and the red dots in step. The constructor makes empty cards; the first show puts the
 * strip and the tiles into m_build as small pieces. Changes to the app list go through
 * setMyAppTags, and these, like a switch of edit mode, rebuild both grids whole and end a build
 * still running, while a redraw of the strip joins it. rebuildMyApps has to run before
 * rebuildRecommend, since it empties m_intranetTiles, which both then fill.
 */
#include "discover/DiscoverWidget.h"

#include "core/Clock.h"
#include "core/Palette.h"
#include "core/SlicedBuild.h"
#include "core/ToastManager.h"
#include "discover/CalendarStore.h"
#include "discover/DiscoverRules.h"
#include "discover/LayoutClearing.h"
#include "discover/WeatherService.h"
#include "lanroom/IntranetService.h"

#include <QColor>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSet>
#include <QSettings>
#include <QVBoxLayout>

#include <functional>

// The page's frame and its two app cards; the week strip is in DiscoverWidget_week.cpp.

namespace {

const char *const kMyAppTagsKey = "discovery/my_app_tags";
// The tile with this tag carries the red dot, in both cards, so the number has to match that app's
// tag in the app table.
constexpr int kIntranetTag = 19;
constexpr int kGridColumns = 4;
// The measures depend on one another: 9 + 44 + 9 = 62 centres the glyph square in the tile, and
// the name runs from 52 to 68, inside the height of 72.
constexpr int kTileWidth = 62;
constexpr int kTileHeight = 72;
constexpr int kGlyphLeft = 9;
constexpr int kGlyphSize = 44;
constexpr int kNameTop = 52;
constexpr int kNameHeight = 16;

// The values index the styles table in addBadge, so the two must keep the same order.
enum BadgeMode { NoBadge = 0, RemoveBadge = 1, AddBadge = 2, AddedBadge = 3 };

// %1 is the card's object name; selecting by it keeps the border and background off the widgets
// inside the card.
const char *const kCardSheet =
    "#%1 { background-color: $discoverCard; border: 1px solid $discoverCardBorder; "
    "border-radius: 12px; }";
const char *const kSectionLabelSheet =
    "font-size: 13px; font-weight: 600; color: $discoverMuted; letter-spacing: 0.5px;";

// The palette names are replaced first and the object name goes in after, so %1 has to come
// through palette::sheet unchanged.
QString cardSheet(const QString &name)
{
    return palette::sheet(kCardSheet).arg(name);
}

// One app of a card: the tinted glyph square, the name under it and, in edit mode, a corner badge.
class AppCell : public QWidget
{
public:
    // The badge is settled here for the tile's whole life, so a switch of edit mode needs new
    // tiles. app.colour is hex digits without the leading '#', and no reference to app is kept.
    AppCell(const discoverrules::AppInfo &app, int badgeMode, QWidget *parent = nullptr)
        : QWidget(parent)
        , m_badgeMode(badgeMode)
    {
        setObjectName(QStringLiteral("appCell_%1").arg(app.tag));
        setFixedSize(kTileWidth, kTileHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        const QColor colour(QLatin1Char('#') + app.colour);
        // The sheet's rgba() wants decimal channels: "3366FF" becomes "51,102,255", used at 16 %
        // for the fill and 40 % for the border.
        const QString rgb = QStringLiteral("%1,%2,%3")
                                .arg(colour.red())
                                .arg(colour.green())
                                .arg(colour.blue());
        m_glyphLabel = addLabel(app.glyph, QRect(kGlyphLeft, 0, kGlyphSize, kGlyphSize),
                                Qt::AlignCenter);
        m_glyphLabel->setStyleSheet(
            QStringLiteral("QLabel { background-color: rgba(%1,0.16); border: 1px solid "
                           "rgba(%1,0.40); border-radius: 12px; color: #%2; font-size: 19px; "
                           "font-weight: 600; }")
                .arg(rgb, app.colour));
        m_nameLabel = addLabel(app.name, QRect(0, kNameTop, kTileWidth, kNameHeight),
                               Qt::AlignHCenter | Qt::AlignTop);
        m_nameLabel->setStyleSheet(palette::sheet(
            "QLabel { color: $discoverSoft; font-size: 12px; border: none; background: "
            "transparent; }"));
        // Comes after the labels because addBadge places the badge relative to m_glyphLabel.
        if (m_badgeMode != NoBadge)
            addBadge();
    }

    std::function<void()> onClick;
    std::function<void()> onBadgeClick;

    // The red dot, made on first use.
    void setDotVisible(bool visible)
    {
        if (!m_dotLabel) {
            m_dotLabel = new QLabel(this);
            m_dotLabel->setObjectName(QStringLiteral("intranetDot"));
            m_dotLabel->setFixedSize(10, 10);
            m_dotLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
            m_dotLabel->setStyleSheet(palette::sheet(
                "QLabel { background-color: $alertDot; border: 1px solid $pane; "
                "border-radius: 5px; }"));
            // 9 + 36 = 45, so the 10 px dot ends at 55, 2 px past the glyph square's right edge.
            m_dotLabel->move(m_glyphLabel->x() + 36, -1);
            m_dotLabel->raise();
        }
        // A child added to a tile already on screen stays hidden until it is shown, so this is
        // needed on first use too.
        m_dotLabel->setVisible(visible);
    }

protected:
    // No press tracking: a release inside the tile is a click.
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        // Glyph, name, badge and dot let the mouse through, so the release arrives here wherever
        // it lands in the tile, and position alone tells the badge from the rest.
        const QPoint pos = event->position().toPoint();
        // Qt sends the release to the widget that took the press even if the pointer has left it,
        // so a drag off the tile has to be ruled out here.
        if (event->button() == Qt::LeftButton && rect().contains(pos)) {
            if (m_badgeMode != NoBadge && m_badgeHitRect.contains(pos)) {
                // The badge's area takes the click even with no handler set; it does not fall
                // through to onClick.
                if (onBadgeClick)
                    onBadgeClick();
            } else if (onClick) {
                onClick();
            }
        }
        // This still uses the cell after a handler such as removeMyApp's has emptied its grid, so
        // clearing a grid must go on putting off the deletion.
        QWidget::mouseReleaseEvent(event);
    }

private:
    QLabel *addLabel(const QString &text, const QRect &geometry, Qt::Alignment alignment)
    {
        auto *label = new QLabel(text, this);
        // The default format would guess at rich text; names and glyphs are to appear letter for
        // letter.
        label->setTextFormat(Qt::PlainText);
        label->setGeometry(geometry);
        label->setAlignment(alignment);
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
        return label;
    }

    void addBadge()
    {
        struct Style
        {
            const char *text;
            const char *fill;
            int left; // from the glyph square's left edge
        };
        // The first row only holds the place of NoBadge, for which the constructor does not call
        // this.
        static const Style styles[] = {{"", "", 0},
                                       {"\u2212", "$badgeRemove", -4},
                                       {"+", "$badgeAdd", 30},
                                       {"\u2713", "$badgeAdded", 30}};
        const Style &style = styles[m_badgeMode];
        m_badgeLabel = new QLabel(QString::fromUtf8(style.text), this);
        m_badgeLabel->setObjectName(QStringLiteral("appBadge"));
        m_badgeLabel->setFixedSize(18, 18);
        m_badgeLabel->setAlignment(Qt::AlignCenter);
        m_badgeLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
        // style.fill is itself a palette name, so it gets a palette::sheet call of its own before
        // it goes into %1.
        m_badgeLabel->setStyleSheet(
            palette::sheet("QLabel { background-color: %1; border: none; border-radius: 9px; "
                           "color: $onAccent; font-size: 12px; font-weight: 700; }")
                .arg(palette::sheet(style.fill)));
        // With the glyph at x 9 the remove badge starts at 5, and the add and added badges run
        // from 39 to 57 of the tile's 62.
        m_badgeLabel->move(m_glyphLabel->x() + style.left, -2);
        // The click area reaches 3 px beyond the badge on each side: 18 px from x 39 becomes 24 px
        // from x 36. What lies above the tile's top edge does not count, as mouseReleaseEvent
        // tests rect() first.
        m_badgeHitRect = m_badgeLabel->geometry().adjusted(-3, -3, 3, 3);
    }

    QLabel *m_glyphLabel = nullptr;
    QLabel *m_nameLabel = nullptr;
    QLabel *m_badgeLabel = nullptr;
    QLabel *m_dotLabel = nullptr;
    int m_badgeMode = NoBadge;
    QRect m_badgeHitRect;
};

// A dashed "+" square with "待添加" under it, for an empty my-apps card; not clickable.
QWidget *makePlaceholder()
{
    auto *cell = new QWidget;
    cell->setFixedSize(kTileWidth, kTileHeight);
    auto *plus = new QLabel(QStringLiteral("+"), cell);
    plus->setGeometry(kGlyphLeft, 0, kGlyphSize, kGlyphSize);
    plus->setAlignment(Qt::AlignCenter);
    plus->setStyleSheet(palette::sheet(
        "QLabel { background: transparent; border: 1px dashed $discoverCardBorder; "
        "border-radius: 12px; color: $discoverMuted; font-size: 18px; }"));
    auto *name = new QLabel(QStringLiteral("待添加"), cell);
    name->setGeometry(0, kNameTop, kTileWidth, kNameHeight);
    name->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    name->setStyleSheet(palette::sheet(
        "QLabel { color: $discoverMuted; font-size: 12px; background: transparent; "
        "border: none; }"));
    return cell;
}

// The container's grid, emptied; made on first use.
QGridLayout *emptiedGrid(QWidget *container, const std::function<void(QLayout *)> &clear)
{
    // The grid stays when its tiles go, which is why the build's pieces can hold a plain pointer
    // to it from one turn to the next.
    auto *grid = qobject_cast<QGridLayout *>(container->layout());
    if (!grid) {
        grid = new QGridLayout(container);
        grid->setContentsMargins(0, 0, 0, 0);
        // Four tiles of 62 and three gaps of 4 need 260 px of width.
        grid->setHorizontalSpacing(4);
        grid->setVerticalSpacing(14);
    }
    // Handed in by the caller because DiscoverWidget::clearLayout is private and out of reach from
    // here.
    clear(grid);
    return grid;
}

// Fills row by row: index 5 goes to row 1, column 1.
void placeTile(QGridLayout *grid, int index, QWidget *tile)
{
    grid->addWidget(tile, index / kGridColumns, index % kGridColumns, Qt::AlignHCenter);
}

// The name serves twice, as object name and as the sheet's selector, so the card is styled only
// while the two agree. The card becomes the content's parent.
QWidget *makeCard(const QString &name, QWidget *content)
{
    auto *card = new QWidget;
    card->setObjectName(name);
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(cardSheet(name));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 12, 10, 12);
    layout->addWidget(content);
    return card;
}

QWidget *makeGrid(const QString &name)
{
    auto *grid = new QWidget;
    grid->setObjectName(name);
    grid->setAttribute(Qt::WA_StyledBackground);
    grid->setStyleSheet(QStringLiteral("#%1 { background: transparent; border: none; }").arg(name));
    return grid;
}

QLabel *makeSectionLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet(kSectionLabelSheet));
    return label;
}

QVBoxLayout *sectionLayout(QWidget *section)
{
    auto *layout = new QVBoxLayout(section);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    return layout;
}

} // namespace

// The three services are kept as plain pointers and used in later events, so they have to live as
// long as the page does.
DiscoverWidget::DiscoverWidget(CalendarStore *store, WeatherService *weather,
                               IntranetService *intranet, QWidget *parent)
    : QWidget(parent)
    , m_store(store)
    , m_weather(weather)
    , m_intranet(intranet)
    , m_build(new SlicedBuild(this, kBuildTurnMs))
{
    setObjectName(QStringLiteral("discoverPage"));
    // A QWidget subclass with Q_OBJECT does not paint its style sheet background without this
    // attribute.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#discoverPage { background-color: $pane; }"));
    m_myAppTags = loadMyAppTags();
    buildUi();
    connectService();
}

// The page is the context of all the connections, so they end with it. Signals before the first
// show do little: rebuildWeekStrip returns at once, and setIntranetDot just notes the state for
// tiles to come.
void DiscoverWidget::connectService()
{
    connect(m_store, &CalendarStore::changed, this, [this] { rebuildWeekStrip(); });
    // Holiday marks arrive after the strip was built.
    connect(m_store, &CalendarStore::holidaysReady, this, [this] { rebuildWeekStrip(); });
    connect(m_weather, &WeatherService::updated, this, [this] { rebuildWeekStrip(); });
    connect(m_intranet, &IntranetService::monitorPeerCountChanged, this,
            [this](int count) { setIntranetDot(count > 0); });
}

void DiscoverWidget::buildUi()
{
    m_pageLayout = new QVBoxLayout(this);
    m_pageLayout->setContentsMargins(0, 0, 0, 0);
    m_pageLayout->setSpacing(0);
    auto *scroll = new QScrollArea;
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(palette::sheet(
        "QScrollArea, #discoverContent { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 8px; margin: 2px; background: transparent; }"
        "QScrollBar::handle:vertical { background: $discoverScrollHandle; border-radius: 4px; "
        "min-height: 24px; }"
        "QScrollBar::handle:vertical:hover { background: $discoverScrollHandleHover; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0px; }"
        "QScrollBar::add-page:vertical, QScrollBar::sub-page:vertical { background: "
        "transparent; }"));
    scroll->viewport()->setStyleSheet(QStringLiteral("background: transparent;"));
    m_pageLayout->addWidget(scroll);

    auto *content = new QWidget;
    content->setObjectName(QStringLiteral("discoverContent"));
    auto *layout = new QVBoxLayout(content);
    layout->setContentsMargins(12, 14, 12, 16);
    layout->setSpacing(16);
    // The scroll area learns of grown cards only through the content's resize: a posted layout
    // request may come after the first paint, which then squeezes the tile grid.
    layout->setSizeConstraint(QLayout::SetMinimumSize);
    auto *title = new QLabel(QStringLiteral("发现"));
    title->setAlignment(Qt::AlignHCenter);
    title->setStyleSheet(
        palette::sheet("font-size: 18px; font-weight: 700; color: $discoverTitle; padding: 4px 0;"));
    layout->addWidget(title);

    auto *weekSection = new QWidget;
    m_weekCard = new QWidget;
    m_weekCard->setObjectName(QStringLiteral("weekCard"));
    m_weekCard->setAttribute(Qt::WA_StyledBackground);
    // A widget has one style sheet, so the card's frame and the strip's looks are joined. Labels
    // added later take their style from this ancestor.
    m_weekCard->setStyleSheet(cardSheet(QStringLiteral("weekCard")) + weekStripSheet());
    sectionLayout(weekSection)->addWidget(m_weekCard);
    layout->addWidget(weekSection);
    layout->addWidget(buildMyAppsSection());
    layout->addWidget(buildRecommendSection());
    // Takes up spare height, so the cards stay at the top when the view is taller than the
    // content.
    layout->addStretch();
    // The scroll area takes ownership of the content, and it expects the content's layout to be in
    // place before this call.
    scroll->setWidget(content);
}

// The strip first, then one tile at a time: the first show is the frame and what the turn's
// budget leaves room for, the rest on the turns after it. Built where it is shown, so each
// piece's style is worked out as it goes in, inside its slice.
void DiscoverWidget::startBuild()
{
    // Set before anything is queued: from here on rebuildWeekStrip acts on signals, and later
    // shows skip the build.
    m_buildStarted = true;
    queueWeekStrip();
    QGridLayout *mine = emptiedGrid(m_myGrid, &DiscoverWidget::clearLayout);
    m_intranetTiles.clear();
    // The pieces below carry index and tag by value. A changed list cannot leave them stale,
    // because setMyAppTags leads to finishBuild, which cancels them.
    const QList<int> tags = discoverrules::sanitizeMyAppTags(m_myAppTags);
    if (tags.isEmpty())
        m_build->add([mine] { placePlaceholders(mine); });
    for (int i = 0; i < tags.size(); ++i)
        m_build->add([this, mine, i, tag = tags.at(i)] { placeMyApp(mine, i, tag); });
    QGridLayout *pool = emptiedGrid(m_poolGrid, &DiscoverWidget::clearLayout);
    for (int i = 0; i < discoverrules::appTable().size(); ++i)
        m_build->add([this, pool, i] { placePoolApp(pool, i); });
    m_build->start();
}

bool DiscoverWidget::isBuilt() const
{
    // Before the first show the build is not running either; the flag keeps an empty page from
    // passing as built.
    return m_buildStarted && !m_build->isRunning();
}

// The tiles are rebuilt whole from here on.
void DiscoverWidget::finishBuild()
{
    // When both grids are rebuilt in a row, the first call ends the build and the second one
    // returns here.
    if (!m_build->isRunning())
        return;
    m_build->cancel();
    // The cancelled pieces include the one that lowers the count, so it is reset by hand. A
    // half-drawn strip is not continued: buildWeekStrip empties the card and starts over.
    if (m_stripsQueued > 0) {
        m_stripsQueued = 0;
        buildWeekStrip();
    }
}

void DiscoverWidget::rebuildWeekStrip()
{
    // Before the first show, or with a strip still to begin in the build, the build draws it
    // from what is current then.
    if (!m_buildStarted || (m_stripsQueued > 0 && !m_stripBegun))
        return;
    if (!m_build->isRunning()) {
        buildWeekStrip();
        return;
    }
    // The strip has begun or is done, but tiles are still coming. Say four columns are in when the
    // weather changes: the count goes to 2, the first strip's remaining pieces run, then
    // startWeekStrip empties the card for the second. Further changes before that point are
    // absorbed by the test above.
    queueWeekStrip();
}

// The strip a column at a time: each piece's labels are polished as it goes in.
void DiscoverWidget::queueWeekStrip()
{
    // The count covers strips not yet finished, while m_stripBegun speaks for the newest alone,
    // hence its reset. One strip makes nine pieces: the start, seven columns and the count's
    // decrease.
    ++m_stripsQueued;
    m_stripBegun = false;
    m_build->add([this] {
        m_stripBegun = true;
        startWeekStrip();
    });
    for (int offset = kFirstStripOffset; offset <= kLastStripOffset; ++offset)
        m_build->add([this, offset] { addDayColumn(offset); });
    // Has to be the last piece: while the count is above zero, finishBuild knows that a strip
    // would be cut short and draws it whole.
    m_build->add([this] { --m_stripsQueued; });
}

// The grid leaves here empty; startBuild and later rebuildMyApps fill it.
QWidget *DiscoverWidget::buildMyAppsSection()
{
    auto *section = new QWidget;
    QVBoxLayout *layout = sectionLayout(section);
    auto *header = new QHBoxLayout;
    header->addWidget(makeSectionLabel(QStringLiteral("我的应用")));
    header->addStretch();
    m_editButton = new QPushButton(QStringLiteral("编辑"));
    m_editButton->setObjectName(QStringLiteral("editButton"));
    m_editButton->setCursor(Qt::PointingHandCursor);
    m_editButton->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; border: none; color: $accent; font-size: 13px; "
        "font-weight: 600; padding: 2px 4px; }QPushButton:hover { color: $accentLight; }"));
    connect(m_editButton, &QPushButton::clicked, this, [this] { toggleEditMode(); });
    header->addWidget(m_editButton);
    layout->addLayout(header);
    m_myGrid = makeGrid(QStringLiteral("myGrid"));
    layout->addWidget(makeCard(QStringLiteral("myCard"), m_myGrid));
    return section;
}

QWidget *DiscoverWidget::buildRecommendSection()
{
    auto *section = new QWidget;
    QVBoxLayout *layout = sectionLayout(section);
    layout->addWidget(makeSectionLabel(QStringLiteral("推荐应用")));
    m_poolGrid = makeGrid(QStringLiteral("poolGrid"));
    layout->addWidget(makeCard(QStringLiteral("poolCard"), m_poolGrid));
    return section;
}

void DiscoverWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_intranet->startMonitor();
    // Show events also come when a minimised window is restored; the flag keeps the build to the
    // first one.
    if (!m_buildStarted)
        startBuild();
}

void DiscoverWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_intranet->stopMonitor();
}

void DiscoverWidget::refresh()
{
    m_store->ensureLoaded();
    const QString notice = m_store->takeKeptAsideNotice();
    if (!notice.isEmpty())
        ToastManager::instance()->showToast(notice, ToastManager::Error, this);
    const QDate today = clock::now().date();
    // The strip can span two years: on 30 December it runs from 28 December to 3 January, so
    // holidays of both are needed. The loop's bounds must match kFirstStripOffset and
    // kLastStripOffset.
    QSet<int> years{today.year()};
    for (int offset = -2; offset <= 4; ++offset)
        years.insert(today.addDays(offset).year());
    m_store->ensureHolidays(years);
    m_weather->refresh();
    // Needed even if the store and the weather report nothing new, since the date may have moved
    // on since the last strip.
    rebuildWeekStrip();
}

QList<int> DiscoverWidget::loadMyAppTags()
{
    const QSettings settings;
    // Only a missing key gives the defaults. A list saved after the last app was removed still has
    // its key, so it goes to the parser instead.
    if (!settings.contains(QLatin1String(kMyAppTagsKey)))
        return discoverrules::defaultMyAppTags();
    return discoverrules::parseMyAppTags(settings.value(QLatin1String(kMyAppTagsKey)).toString());
}

void DiscoverWidget::saveMyAppTags(const QList<int> &tags)
{
    QSettings().setValue(QLatin1String(kMyAppTagsKey), discoverrules::joinMyAppTags(tags));
}

void DiscoverWidget::setMyAppTags(const QList<int> &tags)
{
    // The cleaned list is stored in the member first because both rebuilds read it, the second to
    // choose between the add and added badges.
    m_myAppTags = discoverrules::sanitizeMyAppTags(tags);
    saveMyAppTags(m_myAppTags);
    rebuildMyApps();
    rebuildRecommend();
}

void DiscoverWidget::removeMyApp(int tag)
{
    // A tag that is not in the list changes nothing, yet the list is still saved and the grids
    // rebuilt.
    QList<int> tags = m_myAppTags;
    tags.removeAll(tag);
    setMyAppTags(tags);
}

void DiscoverWidget::toggleMyApp(int tag)
{
    if (m_myAppTags.contains(tag)) {
        removeMyApp(tag);
        return;
    }
    // The limit is tested on adding alone, so removal works with a full list. The message spells
    // out the number and has to follow kMaxMyApps.
    if (m_myAppTags.size() >= discoverrules::kMaxMyApps) {
        ToastManager::instance()->showToast(QStringLiteral("我的应用最多放 4 个，先移出一个"),
                                            ToastManager::Info, this);
        return;
    }
    setMyAppTags(m_myAppTags + QList<int>{tag});
}

void DiscoverWidget::toggleEditMode()
{
    // Switched before the rebuilds, which read it to pick each tile's badge.
    m_editMode = !m_editMode;
    m_editButton->setText(m_editMode ? QStringLiteral("完成") : QStringLiteral("编辑"));
    rebuildMyApps();
    rebuildRecommend();
}

void DiscoverWidget::rebuildMyApps()
{
    finishBuild();
    QGridLayout *grid = emptiedGrid(m_myGrid, &DiscoverWidget::clearLayout);
    // This also drops the pool's tile from the list, so rebuildRecommend has to follow to put its
    // new one back; both callers do that.
    m_intranetTiles.clear();
    const QList<int> tags = discoverrules::sanitizeMyAppTags(m_myAppTags);
    if (tags.isEmpty())
        placePlaceholders(grid);
    for (int i = 0; i < tags.size(); ++i)
        placeMyApp(grid, i, tags.at(i));
}

void DiscoverWidget::placePlaceholders(QGridLayout *grid)
{
    for (int i = 0; i < kGridColumns; ++i)
        placeTile(grid, i, makePlaceholder());
}

void DiscoverWidget::placeMyApp(QGridLayout *grid, int index, int tag)
{
    // The lookup's result is dereferenced unchecked, so the tag must be in the app table; both
    // callers pass tags from sanitizeMyAppTags.
    auto *cell = new AppCell(*discoverrules::appByTag(tag), m_editMode ? RemoveBadge : NoBadge);
    // In edit mode the whole tile does what its badge does. The tag is captured by value, as the
    // tile is replaced during the call.
    cell->onClick = [this, tag] {
        if (m_editMode)
            removeMyApp(tag);
        else
            emit appActivated(tag);
    };
    cell->onBadgeClick = [this, tag] { removeMyApp(tag); };
    if (tag == kIntranetTag) {
        m_intranetTiles.append(cell);
        // A new tile starts from the last reported state, since making it does not bring a new
        // peer count.
        cell->setDotVisible(m_intranetDot);
    }
    placeTile(grid, index, cell);
}

void DiscoverWidget::rebuildRecommend()
{
    finishBuild();
    QGridLayout *grid = emptiedGrid(m_poolGrid, &DiscoverWidget::clearLayout);
    for (int i = 0; i < discoverrules::appTable().size(); ++i)
        placePoolApp(grid, i);
}

void DiscoverWidget::placePoolApp(QGridLayout *grid, int index)
{
    const discoverrules::AppInfo &app = discoverrules::appTable().at(index);
    const int tag = app.tag;
    int mode = NoBadge;
    if (m_editMode)
        mode = m_myAppTags.contains(tag) ? AddedBadge : AddBadge;
    auto *cell = new AppCell(app, mode);
    cell->onClick = [this, tag] {
        if (m_editMode)
            toggleMyApp(tag);
        else
            emit appActivated(tag);
    };
    cell->onBadgeClick = [this, tag] { toggleMyApp(tag); };
    if (tag == kIntranetTag) {
        // Joins the tile placeMyApp may have added, so the list can hold one from each card.
        m_intranetTiles.append(cell);
        cell->setDotVisible(m_intranetDot);
    }
    placeTile(grid, index, cell);
}

void DiscoverWidget::setIntranetDot(bool visible)
{
    // Kept even when there is no tile to update, for placeMyApp and placePoolApp to read.
    m_intranetDot = visible;
    for (const QPointer<QWidget> &tile : std::as_const(m_intranetTiles)) {
        // The pointer turns null once a replaced tile is deleted. The cast holds because nothing
        // but AppCell objects is put in the list.
        if (tile)
            static_cast<AppCell *>(tile.data())->setDotVisible(visible);
    }
}

void DiscoverWidget::clearLayout(QLayout *layout)
{
    discoverui::clearLayout(layout);
}
