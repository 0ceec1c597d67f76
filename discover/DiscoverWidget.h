#pragma once

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

class CalendarStore;
class ClickWidget;
class IntranetService;
class QGridLayout;
class QHBoxLayout;
class QLayout;
class QPushButton;
class QVBoxLayout;
class SlicedBuild;
class WeatherService;

// The Discover page of the list pane: the week strip, the user's apps (at most four, kept in the
// settings store) with an edit mode, and all recommended apps. A tile's click asks the window to
// open the app; while the page is visible the LAN-room service counts nearby clients for the
// LAN-room tile's red dot.
class DiscoverWidget : public QWidget
{
    Q_OBJECT

public:
    DiscoverWidget(CalendarStore *store, WeatherService *weather, IntranetService *intranet,
                   QWidget *parent = nullptr);

    // The first show's turn budget for building: each piece is polished and painted in the
    // turn it goes in, which takes about as long again as building it, so the build takes half
    // of what other slices take.
    static constexpr qint64 kBuildTurnMs = 4;

    // The strip's days, from today.
    static constexpr int kFirstStripOffset = -2;
    static constexpr int kLastStripOffset = 4;

    // Called whenever the window shows the page.
    void refresh();

    // My apps as the settings store holds them, cleaned.
    static QList<int> loadMyAppTags();
    QList<int> myAppTags() const { return m_myAppTags; }
    bool editMode() const { return m_editMode; }
    // The strip and the tiles are built in slices from the first show on; false until the last
    // is in.
    bool isBuilt() const;

signals:
    void appActivated(int tag);
    void scheduleDateRequested(QDate day);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void connectService();
    void buildUi();
    QWidget *buildMyAppsSection();
    QWidget *buildRecommendSection();
    void startBuild();
    // Builds now what the build has still to do of the strip; the tiles are rebuilt whole next.
    void finishBuild();
    // Now, or within the build while it runs.
    void rebuildWeekStrip();
    void buildWeekStrip();
    // The strip's pieces: the header and the row, then each day's column.
    void startWeekStrip();
    void addDayColumn(int offset);
    void queueWeekStrip();
    static QString weekStripSheet();
    void rebuildMyApps();
    void rebuildRecommend();
    static void placePlaceholders(QGridLayout *grid);
    void placeMyApp(QGridLayout *grid, int index, int tag);
    void placePoolApp(QGridLayout *grid, int index);
    void toggleEditMode();
    static void saveMyAppTags(const QList<int> &tags);
    void setMyAppTags(const QList<int> &tags);
    void removeMyApp(int tag);
    void toggleMyApp(int tag);
    void setIntranetDot(bool visible);
    ClickWidget *buildWeekHeader();
    ClickWidget *buildDayColumn(const QDate &day, const QDate &today);
    // Hides and deletes later every widget of the layout, nested layouts included, so a click
    // handler whose tile goes away returns safely.
    static void clearLayout(QLayout *layout);

    CalendarStore *m_store = nullptr;
    WeatherService *m_weather = nullptr;
    IntranetService *m_intranet = nullptr;

    QVBoxLayout *m_pageLayout = nullptr;
    QWidget *m_weekCard = nullptr;
    QHBoxLayout *m_weekRow = nullptr; // the day columns' row of the strip being built
    QDate m_stripDay;                 // today as the strip being built has it
    QWidget *m_myGrid = nullptr;
    QWidget *m_poolGrid = nullptr;
    QPushButton *m_editButton = nullptr;
    QList<int> m_myAppTags;
    bool m_editMode = false;
    bool m_intranetDot = false;
    QList<QPointer<QWidget>> m_intranetTiles;
    SlicedBuild *m_build = nullptr;
    bool m_buildStarted = false;
    int m_stripsQueued = 0;    // strips still to come in the build
    bool m_stripBegun = false; // the last one's first piece ran
};
