/*
 * Turns widgets into pictures that tests can save and sample; settlePosted() goes before a grab so
 * that pending layouts are in it.
 */
#include "Screenshot.h"

#include <QCoreApplication>
#include <QDir>
#include <QPixmap>
#include <QWidget>

namespace testsupport {

QImage saveScreenshot(QWidget *widget, const QString &name)
{
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-output");
    QDir().mkpath(dir);
    const QImage shot = widget->grab().toImage();
    if (!shot.save(dir + QLatin1Char('/') + name + QStringLiteral(".png")))
        return QImage();
    return shot;
}

void settlePosted()
{
    // Handling one event may post another, such as a layout that asks for a paint, hence several
    // rounds.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

QColor colorAt(const QImage &shot, const QWidget *root, const QWidget *widget, int x, int y)
{
    // The picture is in device pixels: at ratio 2, root point (10, 5) is pixel (20, 10).
    const QPoint point = widget->mapTo(root, QPoint(x, y)) * shot.devicePixelRatio();
    return QColor(shot.pixel(point));
}

} // namespace testsupport
