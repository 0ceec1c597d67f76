#pragma once

#include <cstddef>

// The QR reader (ZXing) is a module beside the program, loaded with the first picture read:
// nothing at start needs it.
namespace qrreader {

inline constexpr const char *kModuleFile = "libqr_reader_module.so";
inline constexpr const char *kEntry = "nuvarin_qr_decode";

// Hands the bytes of the first valid QR code in the 8-bit grey picture to `sink`; false when
// none decodes.
using Sink = void (*)(void *context, const char *bytes, std::size_t size);
using Entry = bool (*)(const unsigned char *grey, int width, int height, int bytesPerLine,
                       Sink sink, void *context);

} // namespace qrreader
