#pragma once

#include <QColor>
#include <QIcon>
#include <QString>

// The round call buttons' drawings ("phone", "mic", "speaker", "camera") on a transparent 64 x 64
// pixmap in one colour; any other name gives a transparent icon.
QIcon paintCallIcon(const QString &name, const QColor &color);

// One "[CallLog]" debug line with the text quoted.
void logCallEvent(const QString &text);
