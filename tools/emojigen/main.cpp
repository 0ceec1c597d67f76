// Draws the emoji pictures into resources/emoji, one per entry of the emoji table, from the
// colour-emoji font (fonts-noto-color-emoji). Run after changing a drawing and commit the PNGs:
//   build/bin/nuvarin-emojigen resources/emoji
#include "chatview/EmojiTable.h"

#include <QDir>
#include <QFont>
#include <QFontMetrics>
#include <QGuiApplication>
#include <QHash>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {

// Side of each square picture in pixels. The glyph and text sizes follow from it in whole numbers,
// while the sticker's margins, pen width and corner radii are fixed pixels and have to be adjusted
// by hand if it changes.
constexpr int kSize = 64;
// Used both to test for a glyph and to draw it, so the font that is asked is the font that paints.
const char *const kEmojiFamily = "Noto Color Emoji";

// The glyphs that best fit each code, best first; the first one the font has is drawn.
const QHash<QString, QList<QList<char32_t>>> &glyphChoices()
{
    // Built on the first call and then shared. The outer list holds alternatives and each inner
    // list is one glyph's code points: "[我吗]" has two choices of one code point, so 0x1F928 is
    // drawn only if the font lacks 0x1FAF5, while "[帅]" has a single choice made of two. Keys must
    // match the emoji table's codes exactly, brackets included.
    static const QHash<QString, QList<QList<char32_t>>> choices = {
        {"[笑]", {{0x1F600}}},
        {"[奸笑]", {{0x1F60F}}},
        {"[呆]", {{0x1F636}}},
        {"[吓]", {{0x1F631}}},
        {"[汗]", {{0x1F605}}},
        {"[疑问]", {{0x1F914}}},
        {"[哭]", {{0x1F62D}}},
        {"[嘻嘻]", {{0x1F601}}},
        {"[棒]", {{0x1F44D}}},
        {"[什么]", {{0x1F62F}}},
        {"[心虚]", {{0x1F62C}}},
        {"[可怜]", {{0x1F97A}}},
        {"[哒咩]", {{0x1F645}}},
        {"[无语]", {{0x1F611}}},
        {"[小丑]", {{0x1F921}}},
        {"[我吗]", {{0x1FAF5}, {0x1F928}}},
        {"[调皮]", {{0x1F61C}}},
        {"[机智]", {{0x1F913}}},
        {"[惊]", {{0x1F632}}},
        {"[戳脸]", {{0x1F449}}},
        {"[委屈]", {{0x1F622}}},
        {"[害羞]", {{0x1F60A}}},
        {"[皱眉]", {{0x1F641}}},
        {"[对了]", {{0x1F4A1}}},
        {"[举个例子]", {{0x261D, 0xFE0F}}},
        {"[嫌弃]", {{0x1F612}}},
        {"[睡觉]", {{0x1F634}}},
        {"[星星眼]", {{0x1F929}}},
        {"[打脸]", {{0x1F926}}},
        {"[比心]", {{0x1FAF0}, {0x1F495}}},
        {"[拜托]", {{0x1F932}}},
        {"[爱心眼]", {{0x1F60D}}},
        {"[酷]", {{0x1F60E}}},
        {"[晕]", {{0x1F635}}},
        {"[捂眼]", {{0x1F648}}},
        {"[捂脸哭]", {{0x1F62B}}},
        {"[笑哭]", {{0x1F602}}},
        {"[你不知道]", {{0x1F937}}},
        {"[泪奔]", {{0x1F63F}}},
        {"[感动]", {{0x1F979}, {0x1F972}}},
        {"[捂嘴笑]", {{0x1F92D}}},
        {"[大笑]", {{0x1F606}}},
        {"[难过]", {{0x1F614}}},
        {"[抠鼻]", {{0x1F443}}},
        {"[不爽]", {{0x1F624}}},
        {"[鄙视]", {{0x1F644}}},
        {"[飞升]", {{0x1F607}}},
        {"[怒]", {{0x1F621}}},
        {"[暗中观察]", {{0x1F440}}},
        {"[新年好]", {{0x1F3EE}}},
        {"[收红包]", {{0x1F9E7}}},
        {"[加油]", {{0x270A}}},
        {"[放鞭炮]", {{0x1F9E8}}},
        {"[干杯]", {{0x1F37B}}},
        {"[庆祝]", {{0x1F389}}},
        {"[跪谢]", {{0x1F647}}},
        {"[恭喜]", {{0x1F38A}}},
        {"[蟹蟹]", {{0x1F980}}},
        {"[心如止水]", {{0x1F60C}}},
        {"[恶魔]", {{0x1F608}}},
        {"[摸鱼]", {{0x1F41F}}},
        {"[送花]", {{0x1F490}}},
        {"[强壮]", {{0x1F4AA}}},
        {"[OK]", {{0x1F44C}}},
        {"[撒花]", {{0x1F338}}},
        {"[扶眼镜]", {{0x1F9D0}}},
        {"[打call]", {{0x1F4E3}}},
        {"[你过来呀]", {{0x1F44B}}},
        {"[吃瓜]", {{0x1F349}}},
        {"[这边请]", {{0x1F481}}},
        {"[掀桌]", {{0x1F4A2}}},
        {"[帅]", {{0x1F576, 0xFE0F}}},
        {"[爱心]", {{0x2764, 0xFE0F}}},
        {"[开香槟]", {{0x1F37E}}},
        {"[财运来]", {{0x1F4B0}}},
        {"[锦鲤]", {{0x1F420}}},
        {"[功德]", {{0x1FAB7}, {0x1F4FF}}},
        {"[抱大腿]", {{0x1F917}}},
        {"[贴贴]", {{0x1F970}}},
        {"[不酸]", {{0x1F34B}}},
        {"[我听听]", {{0x1F442}}},
        {"[哼]", {{0x1F63E}}},
        {"[举手]", {{0x1F64B}}},
        {"[吐血]", {{0x1F92E}}},
        {"[裂开]", {{0x1F494}}},
        {"[干饭]", {{0x1F35A}}},
        {"[骂人]", {{0x1F92C}}},
        {"[先走一步]", {{0x1F3C3}}},
        {"[嘘]", {{0x1F92B}}},
        {"[苦涩]", {{0x1F972}}},
        {"[我看看]", {{0x1F50D}}},
        {"[钱钱钱]", {{0x1F911}}},
        {"[我全要]", {{0x1F64C}}},
        {"[祈祷]", {{0x1F64F}}},
        {"[收到]", {{0x2705}}},
        {"[害怕]", {{0x1F628}}},
        {"[摆烂中]", {{0x1FAE0}, {0x1F629}}},
        {"[加载中]", {{0x23F3}}},
    };
    return choices;
}

// A new QImage holds uninitialised pixels, so the fill is what makes the area around a drawing
// transparent.
QImage canvas()
{
    QImage image(kSize, kSize, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    return image;
}

// Code points above 0xFFFF become two QChars each, so the text's size is not its number of glyphs.
QString glyphText(const QList<char32_t> &codePoints)
{
    return QString::fromUcs4(codePoints.constData(), codePoints.size());
}

// The first choice the emoji font holds, or an empty text.
QString pickGlyph(const QList<QList<char32_t>> &candidates)
{
    const QFontMetrics metrics{QFont(QString::fromLatin1(kEmojiFamily))};
    for (const auto &candidate : candidates) {
        // Only the first code point is looked up; those after it go into the text untested. No
        // choice may be an empty list, since first() needs an element.
        if (metrics.inFontUcs4(candidate.first()))
            return glyphText(candidate);
    }
    // Reached when the font has none of the choices, and also when the list is empty because the
    // code has no entry in glyphChoices(). main() stops on either.
    return QString();
}

QImage drawGlyph(const QString &glyph)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing |
                     QPainter::SmoothPixmapTransform);
    QFont font{QString::fromLatin1(kEmojiFamily)};
    // 64 * 13 / 16 = 52 pixels, which leaves about 6 on each side of the centred glyph.
    font.setPixelSize(kSize * 13 / 16);
    p.setFont(font);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, glyph);
    return image;
}

// A round sticker with a short text, for codes no emoji glyph says.
QImage drawTextSticker(const QString &text, QColor inner, QColor outer, QColor ink, bool diamond)
{
    QImage image = canvas();
    QPainter p(&image);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    // The centre lies up and to the left of the middle, at (25.6, 22.4), so the inner colour reads
    // as a highlight there and the outer one takes over towards the far edge.
    QRadialGradient gradient(kSize * 0.4, kSize * 0.35, kSize * 0.7);
    gradient.setColorAt(0, inner);
    gradient.setColorAt(1, outer);
    p.setBrush(gradient);
    p.setPen(QPen(outer.darker(125), 2));
    const QRectF box(4, 4, kSize - 8, kSize - 8);
    if (diamond) {
        // Turns the painter about the picture's centre: the origin moves there, the axes rotate,
        // and the origin moves back. The gradient turns with it, so a diamond's highlight sits
        // near the top.
        p.translate(kSize / 2.0, kSize / 2.0);
        p.rotate(45);
        p.translate(-kSize / 2.0, -kSize / 2.0);
        // The inset keeps the turned square inside the picture. The side becomes 46, so a rounded
        // corner reaches (23 - 6) * 1.414 + 6, about 30 pixels from the centre, plus 1 for half
        // the pen, against the 32 there are. At the full 56 it would reach about 37 and be cut
        // off.
        p.drawRoundedRect(box.adjusted(5, 5, -5, -5), 6, 6);
        // Without this the text would be drawn at 45 degrees too.
        p.resetTransform();
    } else {
        p.drawEllipse(box);
    }
    QFont font(QStringLiteral("Noto Sans CJK SC"));
    font.setBold(true);
    // One character gets 32 pixels and longer text 20, so "福" fills its diamond and "666" still
    // fits across the circle.
    font.setPixelSize(text.size() > 1 ? kSize * 5 / 16 : kSize / 2);
    p.setFont(font);
    p.setPen(ink);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
    return image;
}

// Maps a code to the function that draws it, so a sticker is painted only when main() asks for it.
// main() looks here before the glyph table, so a code found in both gets its sticker.
const QHash<QString, std::function<QImage()>> &drawings()
{
    static const QHash<QString, std::function<QImage()>> table = {
        {QStringLiteral("[666]"),
         [] {
             return drawTextSticker(QStringLiteral("666"), QColor(0xff, 0xe0, 0x70),
                                    QColor(0xf5, 0xa6, 0x23), QColor(0xc0, 0x39, 0x2b), false);
         }},
        {QStringLiteral("[福到]"),
         [] {
             return drawTextSticker(QStringLiteral("福"), QColor(0xf0, 0x4a, 0x3a),
                                    QColor(0xc4, 0x1e, 0x1e), QColor(0xff, 0xd7, 0x5e), true);
         }},
    };
    return table;
}

} // namespace

int main(int argc, char *argv[])
{
    // Qt picks its platform plugin while QGuiApplication is constructed, so this must come first.
    // With "offscreen" the tool runs without a display; a value already set in the environment is
    // kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QGuiApplication app(argc, argv);
    const QString outDir = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
    // The result is not looked at here; a directory that could not be made shows up as a failed
    // save below.
    QDir().mkpath(outDir);
    for (const auto &entry : emojiTable()) {
        QImage image;
        if (drawings().contains(entry.first)) {
            image = drawings().value(entry.first)();
        } else {
            // A code missing from glyphChoices() yields an empty list and so an empty glyph. A new
            // entry in the emoji table therefore needs a glyph or a sticker here, or the run ends
            // with 1. Pictures written before that point stay on disk.
            const QString glyph = pickGlyph(glyphChoices().value(entry.first));
            if (glyph.isEmpty()) {
                std::fprintf(stderr, "no glyph for %s\n", qPrintable(entry.first));
                return 1;
            }
            image = drawGlyph(glyph);
        }
        // The second half of a table entry is the file name, and save() takes the image format
        // from its suffix.
        const QString path = outDir + QLatin1Char('/') + entry.second;
        if (!image.save(path)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
            return 1;
        }
    }
    return 0;
}
