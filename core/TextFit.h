#pragma once

#include <QString>

class QFont;
class QTextDocument;
class QTextOption;

// How wide a text's box must be for the text to break only where it has to: measured by the
// layout that draws it, with its font and options, so a short text stays on one line.
namespace textfit {

// The narrowest whole-pixel width, at most `limit`, at which `text` in `font` with `option` takes
// no more lines than at `limit`. A line's last glyph may reach past its advance (A, V, W, f in
// many fonts), and the layout counts that reach: the advance alone would break such a line.
// Line breaks ('\n') end lines as a document's blocks and a painter's text do.
int width(const QString &text, const QFont &font, const QTextOption &option, int limit);

// The same for a document already filled (rich text, inline pictures): sets its text width to
// the narrowest whole-pixel width, at most `limit`, at which it takes no more lines than at
// `limit`, and returns that width.
int fitDocument(QTextDocument &document, int limit);

} // namespace textfit
