#pragma once

#include <QString>

// What the QR code pages draw and how a scanned text is read, decided without widgets.
namespace qrrules {

// Light modules around the symbol, on every side.
inline constexpr int kQuietModules = 4;

// The link a personal QR code carries: the back-end user id, else the IM account id, else "0".
QString userLink(const QString &userId, const QString &accid);
// The user id of a scanned user link (surrounding blanks ignored); empty for any other text.
QString linkedUserId(const QString &scanned);
// Pixels per module for a symbol of `modules` modules drawn at most `size` pixels wide with its
// quiet border: whole pixels, at least one.
int moduleScale(int size, int modules);

} // namespace qrrules
