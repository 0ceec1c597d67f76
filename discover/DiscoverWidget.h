#pragma once

#include <QDate>
#include <QList>
#include <QPointer>
#include <QWidget>

class CalendarStore;
class ClickWidget;
class IntranetService;
class QLayout;
class QPushButton;
class QVBoxLayout;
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

    // Called whenever the window shows the page.
    void refresh();

    // My apps as the settings store holds them, cleaned.
    static QList<int> loadMyAppTags();
    QList<int> myAppTags() const { return m_myAppTags; }
    bool editMode() const { return m_editMode; }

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
    void rebuildWeekStrip();
    void rebuildMyApps();
    void rebuildRecommend();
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
    QWidget *m_myGrid = nullptr;
    QWidget *m_poolGrid = nullptr;
    QPushButton *m_editButton = nullptr;
    QList<int> m_myAppTags;
    bool m_editMode = false;
    bool m_intranetDot = false;
    QList<QPointer<QWidget>> m_intranetTiles;
};
