#pragma once

#include <QColor>
#include <QImage>
#include <QString>

class QWidget;

namespace testsupport {

// Grabs the widget into <build>/test-output/<name>.png, kept after the run so a person can look
// at it; returns the picture (null when the file could not be written).
QImage saveScreenshot(QWidget *widget, const QString &name);

// Handles what the last changes posted (layouts, queued calls, zero-time timers, paints) without
// waiting for any later timer, so a picture taken next shows their result.
void settlePosted();

// The colour at a point of a widget's grabbed picture, in the widget's coordinates.
QColor colorAt(const QImage &shot, const QWidget *root, const QWidget *widget, int x, int y);

} // namespace testsupport
