/*
 * Draws text as a QR pixmap with qrcodegen, and reads QR text out of a picture through a module
 * loaded on first use. Drawing encodes the text, picks a whole number of pixels per module, then
 * fills one square for each dark module. Reading turns the picture into 8-bit grey and hands it to
 * the module's C entry, which returns the bytes through a callback. Failure shows as a null pixmap
 * or an empty string.
 */
#include "account/QrCode.h"

#include "account/AccountStyle.h"
#include "account/QrReaderModule.h"
#include "account/QrRules.h"
#include "core/Palette.h"

#include <QColor>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QImage>
#include <QLibrary>
#include <QPainter>

#include <qrcodegen/qrcodegen.hpp>

#include <exception>
#include <optional>
#include <vector>

namespace {

std::optional<qrcodegen::QrCode> encode(const QByteArray &utf8)
{
    using qrcodegen::QrCode;
    try {
        const std::vector<qrcodegen::QrSegment> segments =
            qrcodegen::QrSegment::makeSegments(utf8.constData());
        // The -1 leaves the mask to the encoder. HIGH is already the top correction level, so the
        // final boost flag cannot raise it.
        return QrCode::encodeSegments(segments, QrCode::Ecc::HIGH, qrcodegen::QrCode::MIN_VERSION,
                                      qrcodegen::QrCode::MAX_VERSION, -1, true);
    } catch (const std::exception &) {
        // The encoder reports a text too long for any version only by throwing.
        return std::nullopt;
    }
}

// Loaded once, from beside the program, and kept for the program's life; null when it is missing.
qrreader::Entry readerEntry()
{
    // A failed load is kept too: later calls get the same null without trying again.
    static const qrreader::Entry entry = [] {
        // Destroying a QLibrary does not unload it, so the entry pointer stays valid after this
        // local is gone.
        QLibrary library(QDir(QCoreApplication::applicationDirPath())
                             .filePath(QLatin1String(qrreader::kModuleFile)));
        const auto found = reinterpret_cast<qrreader::Entry>(library.resolve(qrreader::kEntry));
        if (!found)
            qDebug().noquote() << "[QrCode] reader module not loaded:" << library.errorString();
        return found;
    }();
    return entry;
}

} // namespace

QPixmap makeQrCodePixmap(const QString &text, int size)
{
    const std::optional<qrcodegen::QrCode> code = encode(text.toUtf8());
    if (!code)
        return QPixmap();
    const int modules = code->getSize();
    const int quiet = qrrules::kQuietModules;
    // For 21 modules and size 240 the scale is 240 / 29 = 8, so the side is 232.
    const int scale = qrrules::moduleScale(size, modules);
    const int side = (modules + 2 * quiet) * scale;
    QImage image(side, side, QImage::Format_ARGB32);
    image.fill(palette::colour(palette::kQrPaper));
    QPainter painter(&image);
    painter.setPen(Qt::NoPen);
    painter.setBrush(palette::colour(palette::kQrModule));
    for (int y = 0; y < modules; ++y) {
        for (int x = 0; x < modules; ++x) {
            if (code->getModule(x, y))
                painter.drawRect((x + quiet) * scale, (y + quiet) * scale, scale, scale);
        }
    }
    painter.end();
    return QPixmap::fromImage(image);
}

QString decodeQrCodeText(const QImage &image)
{
    const qrreader::Entry decode = image.isNull() ? nullptr : readerEntry();
    if (!decode)
        return QString();
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QString text;
    // Without captures the lambda converts to the plain Sink pointer; the target string travels as
    // the context.
    const auto sink = [](void *context, const char *bytes, std::size_t size) {
        *static_cast<QString *>(context) = QString::fromUtf8(bytes, qsizetype(size));
    };
    // QImage pads its rows to 4 bytes, so the stride must be passed besides the width.
    decode(grey.constBits(), grey.width(), grey.height(), int(grey.bytesPerLine()), sink, &text);
    return text;
}
