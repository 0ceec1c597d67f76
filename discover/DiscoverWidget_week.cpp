/*
 * Assembles the strip from pieces that run either in one go, through buildWeekStrip, or spread
 * over the page's sliced build. startWeekStrip comes first: it empties the card, fixes the date in
 * m_stripDay and sets m_weekRow, which the addDayColumn calls then use, one for each offset in
 * rising order. Labels are not updated in place; new weather, tasks or a new date lead to a new
 * strip. Clicks leave as signals, the header's asking for an app and a column's for its date.
 */
#include "discover/DiscoverWidget.h"

#include "core/Clock.h"
#include "core/DarkLooks.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "discover/CalendarStore.h"
#include "discover/ClickWidget.h"
#include "discover/DiscoverRules.h"
#include "discover/LunarCalendar.h"
#include "discover/WeatherService.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>

// The week strip: the "日程" header with the live weather and seven day columns from two days
// before today to four days after it, rebuilt from the store and the weather service each time.

namespace {

// Sent with appActivated when the header is clicked, so it has to be the tag by which the receiver
// knows the app.
constexpr int kCalendarTag = 3;
constexpr int kDotSize = 5;
constexpr int kDotStep = 8; // dot and gap
constexpr int kMaxDots = 3;

// Up to three coloured dots, one per calendar with tasks that day.
class TaskDots : public QWidget
{
public:
    // Colours come as hex digits without '#'. All are kept, and paintEvent stops at kMaxDots. The
    // size is the same with no colours, so a day without tasks keeps its column's height.
    explicit TaskDots(const QStringList &colours, QWidget *parent = nullptr)
        : QWidget(parent)
    {
        setObjectName(QStringLiteral("taskDots"));
        for (const QString &colour : colours)
            m_colors.append(QColor(QLatin1Char('#') + colour));
        setFixedSize(35, 8);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        const int n = std::min<int>(m_colors.size(), kMaxDots);
        if (n == 0)
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The + 3 takes off the gap after the last dot. Three dots: (35 - 24 + 3) / 2 = 7, and 7 +
        // 21 + 7 fills the 35; one dot starts at 15.
        int x = (width() - kDotStep * n + 3) / 2;
        const int y = (height() - kDotSize) / 2;
        for (int i = 0; i < n; ++i) {
            painter.setBrush(m_colors.at(i));
            painter.drawEllipse(QRect(x, y, kDotSize, kDotSize));
            x += kDotStep;
        }
    }

private:
    QList<QColor> m_colors;
};

// The name is what weekStripSheet's selectors match, so renaming a label means changing the sheet
// too. Day labels share names across the columns, which style sheets allow.
QLabel *stripLabel(const QString &text, const char *name)
{
    auto *label = new QLabel(text);
    label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *makeRule()
{
    auto *rule = new QWidget;
    rule->setObjectName(QStringLiteral("weekRule"));
    rule->setAttribute(Qt::WA_StyledBackground);
    return rule;
}

} // namespace

// The strip's looks, one sheet on its card: parsed once, not once per label. Today's column is
// told by a property. The columns style every widget under them, their tips too, so the tips
// carry the program's tip rule, more specific than the columns'.
QString DiscoverWidget::weekStripSheet()
{
    // "#weekRow *" clears everything under the row; rules such as QLabel#dayNumber win over it
    // because they add a type to the id. The replace at the end touches the tool tip sheet alone,
    // as it binds before the +.
    return palette::sheet(
               "#weekHeader, #weekRow { background: transparent; border: none; }"
               "QWidget#weekRule { background-color: $discoverRule; border: none; }"
               "QLabel#weekTitle { font-size: 15px; font-weight: 600; color: $discoverTitle; "
               "background: transparent; border: none; }"
               "QLabel#liveWeather { font-size: 12px; color: $discoverSoft; background: "
               "transparent; border: none; }"
               "QLabel#weekChevron { font-size: 15px; color: $discoverMuted; background: "
               "transparent; border: none; }"
               "#weekRow * { background: transparent; border: none; }"
               "QLabel#weekday { font-size: 11px; color: $discoverMuted; }"
               "QLabel#weekday[today=\"true\"] { font-weight: 600; color: $accent; }"
               "QLabel#dayNumber { font-size: 14px; font-weight: 600; border-radius: 12px; "
               "background-color: transparent; color: $discoverTitle; }"
               "QLabel#dayNumber[today=\"true\"] { background-color: $accent; color: $onAccent; }"
               "QLabel#dayWeather { font-size: 9px; color: $discoverSoft; }") +
           palette::sheet(darklooks::kToolTipSheet)
               .replace(QStringLiteral("QToolTip"), QStringLiteral("#weekRow QToolTip"));
}

// Runs the same pieces in the same order as queueWeekStrip, so a piece added to one belongs in the
// other as well.
void DiscoverWidget::buildWeekStrip()
{
    startWeekStrip();
    for (int offset = kFirstStripOffset; offset <= kLastStripOffset; ++offset)
        addDayColumn(offset);
}

void DiscoverWidget::startWeekStrip()
{
    // The card's layout is made once and reused; from the second strip on, only its contents
    // change.
    auto *card = qobject_cast<QVBoxLayout *>(m_weekCard->layout());
    if (!card) {
        card = new QVBoxLayout(m_weekCard);
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(0);
    }
    clearLayout(card);
    // Read once per strip: if midnight passes between two slices, the remaining columns still
    // count from the same day and today's mark stays on one column.
    m_stripDay = clock::now().date();

    ClickWidget *header = buildWeekHeader();
    card->addWidget(header);
    header->watchChildren();
    QWidget *rule = makeRule();
    rule->setFixedHeight(1);
    card->addWidget(rule);

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("weekRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    // From here on columns go into the new row. The former one went with clearLayout, so
    // addDayColumn must not run before this.
    m_weekRow = new QHBoxLayout(row);
    m_weekRow->setContentsMargins(4, 8, 4, 10);
    m_weekRow->setSpacing(0);
    card->addWidget(row);
}

void DiscoverWidget::addDayColumn(int offset)
{
    if (offset != kFirstStripOffset) {
        QWidget *separator = makeRule();
        separator->setFixedWidth(1);
        m_weekRow->addWidget(separator, 0, Qt::AlignVCenter);
    }
    ClickWidget *column = buildDayColumn(m_stripDay.addDays(offset), m_stripDay);
    // Equal stretch makes the columns share the row's width.
    m_weekRow->addWidget(column, 1);
    column->watchChildren();
}

ClickWidget *DiscoverWidget::buildWeekHeader()
{
    auto *header = new ClickWidget;
    header->setObjectName(QStringLiteral("weekHeader"));
    header->setCursor(Qt::PointingHandCursor);
    header->setAttribute(Qt::WA_StyledBackground);
    header->onClick = [this] { emit appActivated(kCalendarTag); };
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(6);
    layout->addWidget(stripLabel(QStringLiteral("日程"), "weekTitle"));
    layout->addStretch();
    const QString weather = discoverrules::liveWeatherText(
        m_weather->liveCity, m_weather->liveWeather, m_weather->liveTemperature);
    // Without text the label is left out, and the stretch before it still keeps the chevron at the
    // right edge. A later weather update redraws the strip.
    if (!weather.isEmpty()) {
        layout->addWidget(stripLabel(servertext::name(weather), "liveWeather"));
    }
    layout->addWidget(stripLabel(QStringLiteral("›"), "weekChevron"));
    return header;
}

ClickWidget *DiscoverWidget::buildDayColumn(const QDate &day, const QDate &today)
{
    const bool isToday = day == today;
    auto *column = new ClickWidget;
    column->setObjectName(QStringLiteral("day_") + CalendarStore::dateKey(day));
    column->setCursor(Qt::PointingHandCursor);
    // The date is captured by value, so the click asks for the day the column shows, even after
    // midnight.
    column->onClick = [this, day] { emit scheduleDateRequested(day); };
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(3);

    QLabel *weekday = stripLabel(discoverrules::columnLabel(day, today), "weekday");
    // The sheet's [today="true"] rules are applied when the label is polished, so the property is
    // set before it is shown; a later change would need polishing again.
    weekday->setProperty("today", isToday);
    weekday->setAlignment(Qt::AlignCenter);
    layout->addWidget(weekday);

    QLabel *number = stripLabel(QString::number(day.day()), "dayNumber");
    number->setProperty("today", isToday);
    // With the sheet's radius of 12 a 24 px square becomes a circle, visible on today's filled
    // number.
    number->setFixedSize(24, 24);
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number, 0, Qt::AlignHCenter);

    // Fetched once and used for both the label and the tool tip, so the two agree; the tasks below
    // likewise serve the dots and the tip.
    const DailyForecast forecast = m_weather->forecastFor(day);
    QLabel *weather =
        stripLabel(servertext::name(discoverrules::dayWeatherText(forecast)), "dayWeather");
    // The fixed height holds even for a day without weather text, which keeps the dots level
    // across the columns.
    weather->setFixedHeight(13);
    weather->setAlignment(Qt::AlignCenter);
    layout->addWidget(weather);

    const QList<CalendarTask> tasks = m_store->tasksForDate(day);
    const QStringList colours = discoverrules::taskDotColours(
        tasks, [this](const QString &id) { return m_store->sourceColor(id); });
    layout->addWidget(new TaskDots(colours), 0, Qt::AlignHCenter);

    // Filled by position, so the order must follow the fields of DayFacts; swapping two values of
    // the same type would still compile.
    discoverrules::DayFacts facts{day,
                                  lunarDayText(day),
                                  lunarFestival(day),
                                  m_store->holidayMark(day),
                                  m_store->holidayName(day),
                                  forecast,
                                  tasks};
    column->setToolTip(discoverrules::dayTooltipHtml(facts));
    return column;
}
