#pragma once

#include <QIcon>
#include <QString>

// The program's icon: the logo, or a drawn stand-in when the file is missing, with a red badge
// that carries the unread count when there is one.
QIcon makeAppIcon(int unreadCount);
// The same from a given logo file.
QIcon makeAppIconFrom(const QString &logoPath, int unreadCount);
// What the badge shows for the count: empty without one, "99+" past 99.
QString appBadgeText(int unreadCount);

// Drawn icons kept for reuse, at most: one logo's every badge fits.
constexpr int kMostAppIconsKept = 128;

// How many icons were drawn so far, and how many drawn icons are kept for reuse.
struct AppIconStats
{
    int drawn = 0;
    int kept = 0;
};
AppIconStats appIconStats();
