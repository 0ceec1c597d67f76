#pragma once

#include "core/Records.h"

#include <QString>

// What a message search matches: the text a search hit shows of the message, whole (the hit
// cuts it to a preview), and nothing else of the record: no attachment keys, paths, addresses
// or tags. Pure functions; any thread.
namespace searchtext {

// Texts read as themselves, links and file names in them included; pictures (also a file naming
// a .jpg, .png or .gif) read "[图片]", voice clips "[语音]", files "[文件] name", any other kind
// as its one-line text (calls "[通话]").
QString hitText(const MessageInfo &message);
// The form both sides of a match take, so that case does not count in any script.
QString folded(const QString &text);
// Whether the hit text holds the keyword, given folded. A message that never left this machine
// (core/FileLimit.h) is no hit, whatever it holds.
bool matches(const MessageInfo &message, const QString &foldedKeyword);
// What a stored row is matched against: the folded hit text, and nothing for a message that
// never left.
QString storedText(const MessageInfo &message);

} // namespace searchtext
