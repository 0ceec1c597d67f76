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

constexpr int kCalendarTag = 3;
constexpr int kFirstOffset = -2;
constexpr int kLastOffset = 4;
constexpr int kDotSize = 5;
constexpr int kDotStep = 8; // dot and gap
constexpr int kMaxDots = 3;

// Up to three coloured dots, one per calendar with tasks that day.
class TaskDots : public QWidget
{
public:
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

QLabel *stripLabel(const QString &text, const QString &sheet)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(sheet);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

QWidget *makeRule()
{
    auto *rule = new QWidget;
    rule->setAttribute(Qt::WA_StyledBackground);
    rule->setStyleSheet(palette::sheet("background-color: $discoverRule; border: none;"));
    return rule;
}

} // namespace

void DiscoverWidget::buildWeekStrip()
{
    auto *card = qobject_cast<QVBoxLayout *>(m_weekCard->layout());
    if (!card) {
        card = new QVBoxLayout(m_weekCard);
        card->setContentsMargins(0, 0, 0, 0);
        card->setSpacing(0);
    }
    clearLayout(card);
    const QDate today = clock::now().date();

    ClickWidget *header = buildWeekHeader();
    card->addWidget(header);
    header->watchChildren();
    QWidget *rule = makeRule();
    rule->setFixedHeight(1);
    card->addWidget(rule);

    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("weekRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("#weekRow { background: transparent; border: none; }"));
    auto *rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(4, 8, 4, 10);
    rowLayout->setSpacing(0);
    for (int offset = kFirstOffset; offset <= kLastOffset; ++offset) {
        if (offset != kFirstOffset) {
            QWidget *separator = makeRule();
            separator->setFixedWidth(1);
            rowLayout->addWidget(separator, 0, Qt::AlignVCenter);
        }
        ClickWidget *column = buildDayColumn(today.addDays(offset), today);
        rowLayout->addWidget(column, 1);
        column->watchChildren();
    }
    card->addWidget(row);
}

ClickWidget *DiscoverWidget::buildWeekHeader()
{
    auto *header = new ClickWidget;
    header->setObjectName(QStringLiteral("weekHeader"));
    header->setCursor(Qt::PointingHandCursor);
    header->setAttribute(Qt::WA_StyledBackground);
    header->setStyleSheet(QStringLiteral("#weekHeader { background: transparent; border: none; }"));
    header->onClick = [this] { emit appActivated(kCalendarTag); };
    auto *layout = new QHBoxLayout(header);
    layout->setContentsMargins(12, 9, 12, 9);
    layout->setSpacing(6);
    layout->addWidget(stripLabel(QStringLiteral("日程"),
                                 palette::sheet("font-size: 15px; font-weight: 600; color: "
                                                "$discoverTitle; background: transparent; "
                                                "border: none;")));
    layout->addStretch();
    const QString weather = discoverrules::liveWeatherText(
        m_weather->liveCity, m_weather->liveWeather, m_weather->liveTemperature);
    if (!weather.isEmpty()) {
        QLabel *label = stripLabel(servertext::name(weather),
                                   palette::sheet("font-size: 12px; color: $discoverSoft; "
                                                  "background: transparent; border: none;"));
        label->setObjectName(QStringLiteral("liveWeather"));
        layout->addWidget(label);
    }
    layout->addWidget(stripLabel(QStringLiteral("›"),
                                 palette::sheet("font-size: 15px; color: $discoverMuted; "
                                                "background: transparent; border: none;")));
    return header;
}

ClickWidget *DiscoverWidget::buildDayColumn(const QDate &day, const QDate &today)
{
    const bool isToday = day == today;
    auto *column = new ClickWidget;
    column->setObjectName(QStringLiteral("day_") + CalendarStore::dateKey(day));
    column->setCursor(Qt::PointingHandCursor);
    // A sheet of bare declarations takes no rule beside them: they go into a rule for everything.
    column->setStyleSheet(QStringLiteral("* { background: transparent; border: none; }") +
                          palette::sheet(darklooks::kToolTipSheet));
    column->onClick = [this, day] { emit scheduleDateRequested(day); };
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(1, 0, 1, 0);
    layout->setSpacing(3);

    QLabel *weekday = stripLabel(
        discoverrules::columnLabel(day, today),
        palette::sheet("font-size: 11px; %1 color: %2; background: transparent; border: none;")
            .arg(isToday ? QStringLiteral("font-weight: 600;") : QString(),
                 palette::sheet(isToday ? "$accent" : "$discoverMuted")));
    weekday->setObjectName(QStringLiteral("weekday"));
    weekday->setAlignment(Qt::AlignCenter);
    layout->addWidget(weekday);

    QLabel *number = stripLabel(
        QString::number(day.day()),
        palette::sheet("QLabel { font-size: 14px; font-weight: 600; border: none; "
                       "border-radius: 12px; background-color: %1; color: %2; }")
            .arg(palette::sheet(isToday ? "$accent" : "transparent"),
                 palette::sheet(isToday ? "$onAccent" : "$discoverTitle")));
    number->setObjectName(QStringLiteral("dayNumber"));
    number->setFixedSize(24, 24);
    number->setAlignment(Qt::AlignCenter);
    layout->addWidget(number, 0, Qt::AlignHCenter);

    const DailyForecast forecast = m_weather->forecastFor(day);
    QLabel *weather = stripLabel(servertext::name(discoverrules::dayWeatherText(forecast)),
                                 palette::sheet("font-size: 9px; color: $discoverSoft; "
                                                "background: transparent; border: none;"));
    weather->setObjectName(QStringLiteral("dayWeather"));
    weather->setFixedHeight(13);
    weather->setAlignment(Qt::AlignCenter);
    layout->addWidget(weather);

    const QList<CalendarTask> tasks = m_store->tasksForDate(day);
    const QStringList colours = discoverrules::taskDotColours(
        tasks, [this](const QString &id) { return m_store->sourceColor(id); });
    layout->addWidget(new TaskDots(colours), 0, Qt::AlignHCenter);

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
