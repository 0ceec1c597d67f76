#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace testsupport {

// A PNG whose header claims `width` × `height` pixels, followed by a few bytes of data that do
// not decode: what a decoder would allocate for comes from the header alone.
QByteArray pngClaiming(quint32 width, quint32 height);

} // namespace testsupport
