/*
 * Exports the one C function the program looks up: it wraps the grey pixels without copying,
 * searches for QR codes only and stops at the first valid one.
 */
#include "account/QrReaderModule.h"

// Only the payload's bytes are read; this keeps the header's notice on text() quiet.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

extern "C" __attribute__((visibility("default"))) bool
nuvarin_qr_decode(const unsigned char *grey, int width, int height, int bytesPerLine,
                  qrreader::Sink sink, void *context)
{
    const ZXing::ImageView view(grey, width, height, ZXing::ImageFormat::Lum, bytesPerLine);
    const ZXing::DecodeHints hints = ZXing::DecodeHints().setFormats(ZXing::BarcodeFormat::QRCode);
    for (const ZXing::Result &result : ZXing::ReadBarcodes(view, hints)) {
        if (!result.isValid())
            continue;
        const ZXing::ByteArray &bytes = result.bytes();
        // The bytes belong to the result, so the sink must copy them before it returns.
        sink(context, reinterpret_cast<const char *>(bytes.data()), bytes.size());
        return true;
    }
    return false;
}
