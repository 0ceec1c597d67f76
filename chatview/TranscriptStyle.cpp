/*
 * Builds the fonts, each from a copy of the application's font taken at the call, and turns
 * palette strings into colours.
 */
#include "chatview/TranscriptStyle.h"

#include "core/Palette.h"

#include <QApplication>

namespace transcriptstyle {

QFont pixelFont(int pixels, int weight)
{
    QFont font = QApplication::font();
    font.setPixelSize(pixels);
    font.setWeight(static_cast<QFont::Weight>(weight));
    return font;
}

QFont messageFont()
{
    QFont font = pixelFont(13);
    font.setFamilies({QLatin1String(palette::kFontFamily)});
    return font;
}

QFont quoteNameFont()
{
    return pixelFont(11, QFont::DemiBold);
}

QFont quoteTextFont()
{
    return pixelFont(12);
}

QFont cardTitleFont()
{
    return pixelFont(13, QFont::DemiBold);
}

QFont checkinTitleFont()
{
    return pixelFont(15, QFont::Bold);
}

QColor color(const char *paletteColor)
{
    const QString name = QLatin1String(paletteColor);
    if (!name.startsWith(QLatin1String("rgba(")))
        return QColor(name);
    // Takes what stands between the brackets: "rgba(0,0,0,0.5)" gives four parts, and the alpha
    // 0.5 becomes 128. Any other number of parts gives an invalid colour.
    const QStringList parts = name.mid(5, name.size() - 6).split(QLatin1Char(','));
    if (parts.size() != 4)
        return QColor();
    return QColor(parts.at(0).toInt(), parts.at(1).toInt(), parts.at(2).toInt(),
                  qRound(parts.at(3).toDouble() * 255));
}

} // namespace transcriptstyle
