#pragma once

#include <QPixmap>
#include <QString>

class QImage;

// The text's UTF-8 bytes as a QR code at error-correction level HIGH (any version): dark
// modules on white with the quiet border, at most `size` pixels wide. Null when the text does not
// fit in a code.
QPixmap makeQrCodePixmap(const QString &text, int size);

// The text of the first QR code in the picture that decodes, read as UTF-8; empty when none does.
QString decodeQrCodeText(const QImage &image);
