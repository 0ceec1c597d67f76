#include "core/TextFit.h"

#include <QFont>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextOption>
#include <QtMath>

#include <algorithm>

namespace textfit {

namespace {

// Lines of the laid-out text at that width, and the widest line's advance.
int linesAt(QTextLayout &layout, qreal lineWidth, qreal *widest = nullptr)
{
    int lines = 0;
    qreal natural = 0;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        natural = std::max(natural, line.naturalTextWidth());
        ++lines;
    }
    layout.endLayout();
    if (widest)
        *widest = natural;
    return lines;
}

// Lines of the document laid out at that width.
int linesAt(QTextDocument &document, qreal textWidth)
{
    document.setTextWidth(textWidth);
    document.size(); // laid out
    int lines = 0;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next())
        lines += block.layout() ? block.layout()->lineCount() : 0;
    return lines;
}

} // namespace

int fitDocument(QTextDocument &document, int limit)
{
    const int atLimit = linesAt(document, limit);
    int fitted = std::min(qCeil(document.idealWidth()), limit);
    while (fitted < limit && linesAt(document, fitted) > atLimit)
        ++fitted;
    document.setTextWidth(fitted);
    return fitted;
}

int width(const QString &text, const QFont &font, const QTextOption &option, int limit)
{
    QString laidOut = text;
    laidOut.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    qreal natural = 0;
    const int atLimit = linesAt(layout, limit, &natural);
    // The advance, then a pixel more while the last glyph's reach still breaks the line: a few
    // pixels at most, as far as a glyph reaches past its advance.
    int fitted = std::min(qCeil(natural), limit);
    while (fitted < limit && linesAt(layout, fitted) > atLimit)
        ++fitted;
    return fitted;
}

} // namespace textfit
