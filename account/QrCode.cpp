#include "account/QrCode.h"

#include "account/AccountStyle.h"
#include "account/QrRules.h"
#include "core/Palette.h"

#include <QColor>
#include <QImage>
#include <QPainter>

// Only the payload's bytes are read; this keeps the header's notice on text() quiet.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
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
        return QrCode::encodeSegments(segments, QrCode::Ecc::HIGH, qrcodegen::QrCode::MIN_VERSION,
                                      qrcodegen::QrCode::MAX_VERSION, -1, true);
    } catch (const std::exception &) {
        // The encoder reports a text too long for any version only by throwing.
        return std::nullopt;
    }
}

} // namespace

QPixmap makeQrCodePixmap(const QString &text, int size)
{
    const std::optional<qrcodegen::QrCode> code = encode(text.toUtf8());
    if (!code)
        return QPixmap();
    const int modules = code->getSize();
    const int quiet = qrrules::kQuietModules;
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
    if (image.isNull())
        return QString();
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(),
                                ZXing::ImageFormat::Lum, int(grey.bytesPerLine()));
    const ZXing::DecodeHints hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const ZXing::ByteArray &bytes = result.bytes();
        return QString::fromUtf8(reinterpret_cast<const char *>(bytes.data()),
                                 qsizetype(bytes.size()));
    }
    return QString();
}
