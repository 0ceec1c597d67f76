/*
 * Lays out the same text in several QTextDocuments, once with emoji drawn by the font and
 * otherwise with emoji replaced by pictures, and compares the results. documentOf gives the
 * variants identical settings, and drawn renders them on white for a pixel comparison. One test
 * checks which characters become pictures and that the remaining text survives; the other checks
 * that size, ideal width and pixels match the font's version. The fonts are mapped once before
 * either test runs, because measurements and drawing depend on them.
 */
#include "support/TestMain.h"

#include "app/Startup.h"
#include "chatview/BubbleRules.h"
#include "chatview/EmojiTable.h"
#include "chatview/GlyphPictures.h"
#include "chatview/TranscriptStyle.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QPainter>
#include <QTextDocument>

#include <memory>

namespace {

// Font is the reference. Pictures fills the document from plain text, while RichPictures loads
// HTML first and replaces the emoji afterwards.
enum class Build { Font, Pictures, RichPictures };

std::unique_ptr<QTextDocument> documentOf(const QString &text, Build build)
{
    auto document = std::make_unique<QTextDocument>();
    // Without this, Qt's own margin would be part of the measured size.
    document->setDocumentMargin(0);
    document->setDefaultFont(transcriptstyle::messageFont());
    // The option is read, changed and set back, so the other defaults in it are kept.
    QTextOption option = document->defaultTextOption();
    option.setWrapMode(QTextOption::WrapAnywhere);
    document->setDefaultTextOption(option);
    if (build == Build::Font) {
        document->setPlainText(text);
    } else if (build == Build::Pictures) {
        GlyphPictures::setPlainText(document.get(), text);
    } else {
        document->setHtml(emojiTextToHtml(text, bubble::kInlineEmojiSize));
        GlyphPictures::replaceIn(document.get());
    }
    // A narrow fixed width makes the long sample wrap, so the pictures also take part in line
    // breaking.
    document->setTextWidth(240);
    return document;
}

QImage drawn(QTextDocument &document, qreal ratio)
{
    const QSize size = document.size().toSize() + QSize(4, 4);
    // The image holds device pixels while the painter works in logical ones. A 100 by 20 document
    // becomes 104 by 24 with the spare edge, and 208 by 48 pixels at ratio 2.
    QImage image(size * ratio, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    QAbstractTextDocumentLayout::PaintContext context;
    // Set explicitly so that the text does not take its colour from the platform's palette.
    context.palette.setColor(QPalette::Text, Qt::black);
    document.documentLayout()->draw(&painter, context);
    return image;
}

// The largest difference in one channel, not the sum: (250, 250, 250) against (240, 210, 250)
// gives 40. Alpha is left out, as both images are filled with opaque white.
int channelGap(QRgb a, QRgb b)
{
    return std::max({std::abs(qRed(a) - qRed(b)), std::abs(qGreen(a) - qGreen(b)),
                     std::abs(qBlue(a) - qBlue(b))});
}

} // namespace

// Colour emoji in a transcript text drawn from pictures look as the font draws them.
class TestGlyphPictures : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { startup::mapWindowsFonts(); }

    void emojiBecomeOnePictureEach_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("pictures");
        QTest::newRow("mark") << QStringLiteral("\U0001F4CD 位置信息") << 1;
        QTest::newRow("two") << QStringLiteral("\U0001F4CE a \U0001F381") << 2;
        // Several code points can form one emoji: a skin tone, joiners or a variation selector
        // must not add pictures of their own.
        QTest::newRow("tone") << QStringLiteral("ok \U0001F44D\U0001F3FD yes") << 1;
        QTest::newRow("joined") << QStringLiteral("\U0001F468\u200D\U0001F469\u200D\U0001F467 家")
                                << 1;
        QTest::newRow("selector") << QStringLiteral("\U0001F5BC\uFE0F [图片]") << 1;
        QTest::newRow("second line") << QStringLiteral("第一行\n\U0001F4CD 第二行") << 1;
        // The smiley here is a text symbol without a selector, so it must stay with the font.
        QTest::newRow("none") << QStringLiteral("没有 emoji ☺ 文字") << 0;
    }
    void emojiBecomeOnePictureEach()
    {
        QFETCH(QString, text);
        QFETCH(int, pictures);
        QCOMPARE(GlyphPictures::contains(text), pictures > 0);
        for (const Build build : {Build::Pictures, Build::RichPictures}) {
            const auto document = documentOf(text, build);
            // A document represents an inline object by one replacement character, so counting
            // these counts the pictures.
            QCOMPARE(document->toPlainText().count(QChar::ObjectReplacementCharacter), pictures);
            // Everything but the emoji stays text.
            QString rest = text;
            // Strips emoji, skin tones, joiners and selectors from the source. The text smiley
            // lies outside these ranges and stays.
            rest.remove(QRegularExpression(
                QStringLiteral("[\\x{1F300}-\\x{1FAFF}\\x{1F3FB}-\\x{1F3FF}\\x{200D}\\x{FE0F}]+")));
            QString shown = document->toPlainText();
            shown.remove(QChar::ObjectReplacementCharacter);
            // Non-breaking spaces count as plain ones, so both builds can be held against the same
            // source.
            shown.replace(QChar::Nbsp, QLatin1Char(' '));
            QCOMPARE(shown, rest);
        }
    }

    void picturesLookAsTheFontDraws_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<bool>("rich");
        const QStringList texts{
            QStringLiteral("\U0001F4CD 位置信息"), QStringLiteral("文件 \U0001F4CE 在此"),
            QStringLiteral("\U0001F381 玫瑰 ×3（价值 30 金币）"), QStringLiteral("好 \U0001F600"),
            QStringLiteral("第一行\n\U0001F4CD 第二行 很长很长很长很长很长很长很长很长很长")};
        for (const qreal ratio : {1.0, 2.0}) {
            for (const QString &text : texts)
                QTest::addRow("%s @%g", qPrintable(text), ratio) << text << ratio << false;
        }
        QTest::addRow("rich text") << texts.first() << 1.0 << true;
    }
    void picturesLookAsTheFontDraws()
    {
        QFETCH(QString, text);
        QFETCH(qreal, ratio);
        QFETCH(bool, rich);
        const auto font = documentOf(text, Build::Font);
        const auto pictures = documentOf(text, rich ? Build::RichPictures : Build::Pictures);
        // Equal measurements mean that swapping in pictures does not change a bubble's size or its
        // line breaks.
        QCOMPARE(pictures->size(), font->size());
        QCOMPARE(pictures->idealWidth(), font->idealWidth());
        const QImage expected = drawn(*font, ratio);
        const QImage actual = drawn(*pictures, ratio);
        // Must hold before the loop, which uses the same coordinates in both images.
        QCOMPARE(actual.size(), expected.size());
        // Only the edges' anti-aliasing may differ.
        int inked = 0;
        int astray = 0;
        for (int y = 0; y < expected.height(); ++y) {
            for (int x = 0; x < expected.width(); ++x) {
                const QRgb want = expected.pixel(x, y);
                inked += want != qRgb(255, 255, 255);
                astray += channelGap(want, actual.pixel(x, y)) > 32;
            }
        }
        // Two blank images would pass the next check with 0 <= 0.
        QVERIFY(inked > 0);
        // At most one astray pixel for every fifty inked ones: 1000 inked pixels allow 20.
        QVERIFY2(astray * 50 <= inked,
                 qPrintable(QStringLiteral("%1 of %2").arg(astray).arg(inked)));
    }
};

NUVARIN_TEST_MAIN(TestGlyphPictures)
#include "tst_glyphpictures.moc"
