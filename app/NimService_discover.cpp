#include "app/NimService.h"

#include "discover/CalendarStore.h"
#include "discover/WeatherService.h"

#include <QCoreApplication>
#include <QPointer>

// The program's calendar store and weather service, built on first use from the program's
// services, children of the application object.

CalendarStore *CalendarStore::instance()
{
    static QPointer<CalendarStore> store;
    if (!store) {
        NimService *nim = NimService::instance();
        store = new CalendarStore(nim->session(), nim->backend(), QCoreApplication::instance());
    }
    return store;
}

WeatherService *WeatherService::instance()
{
    static WeatherService *service = [] {
        NimService *nim = NimService::instance();
        return new WeatherService(nim->session(), nim->backend(), qApp);
    }();
    return service;
}
