/*
 * Builds real header widgets, lays them out and measures where the back button, the title and the
 * page's own button end up. Most tests go through Shown, which makes a header 600 pixels wide and
 * applies its layout at once, so that the rectangles read afterwards are final. Clicks are checked
 * through a signal spy, and heights and fonts against the options passed in. Two tests build a
 * header directly, one to read its size hint without a fixed height and one to put another widget
 * in the title's place.
 */
#include "core/PageHeader.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>

Q_DECLARE_METATYPE(PageHeaderOptions::Layout)

namespace {

// The header width in pixels. Half of it, 300, is the middle that both centring checks measure
// from.
constexpr int kWidth = 600;

// A header laid out at a fixed width, with a button on the right where the layout has room
// for one.
struct Shown
{
    // The order matters: the button goes in before the header is sized and shown, and the layout
    // is applied last, so a test can read geometry as soon as the constructor returns.
    explicit Shown(const PageHeaderOptions &options)
        : header(QStringLiteral("testHeader"), QStringLiteral("标题"), options)
    {
        if (options.layout != PageHeaderOptions::Layout::Stacked) {
            trailing = new QPushButton(QStringLiteral("+ 新建"));
            // A fixed width keeps the right side the same size whatever the font, so it does not
            // depend on how wide the text is drawn.
            trailing->setFixedWidth(120);
            header.addTrailing(trailing);
        }
        // An option height of 0 means that the header sets none itself; 120 then leaves room for
        // stacked rows.
        header.resize(kWidth, options.height > 0 ? options.height : 120);
        header.show();
        // A layout normally waits for the event loop. Without this call the rectangles could still
        // be the ones from before the resize.
        header.layout()->activate();
    }

    // mapTo climbs through the parents, so a widget nested deeper than the header's own children
    // still gets header coordinates. The widget has to be a descendant of the header.
    QRect inHeader(const QWidget *widget) const
    {
        return QRect(widget->mapTo(&header, QPoint(0, 0)), widget->size());
    }

    PageHeader header;
    // Stays null for Stacked, so a test must not read it for that layout.
    QPushButton *trailing = nullptr;
};

} // namespace

class TestPageHeader : public QObject
{
    Q_OBJECT

private slots:
    void backAndPlaces_data()
    {
        QTest::addColumn<PageHeaderOptions::Layout>("layout");
        QTest::newRow("row") << PageHeaderOptions::Layout::Row;
        QTest::newRow("centred title") << PageHeaderOptions::Layout::CentreTitle;
        QTest::newRow("stacked") << PageHeaderOptions::Layout::Stacked;
    }

    // Every layout: the back button asks once per click and stands before the title; the
    // page's own button stays on the right, clear of the title.
    void backAndPlaces()
    {
        QFETCH(PageHeaderOptions::Layout, layout);
        PageHeaderOptions options;
        options.layout = layout;
        if (layout == PageHeaderOptions::Layout::Stacked)
            options.height = 0;
        Shown shown(options);
        QSignalSpy back(&shown.header, &PageHeader::backRequested);
        QTest::mouseClick(shown.header.backButton(), Qt::LeftButton);
        QCOMPARE(back.count(), 1);
        // A click on the title must not ask to go back: the count stays at the 1 left by the click
        // before.
        QTest::mouseClick(shown.header.titleLabel(), Qt::LeftButton);
        QCOMPARE(back.count(), 1);

        const QRect backRect = shown.inHeader(shown.header.backButton());
        const QRect titleRect = shown.inHeader(shown.header.titleLabel());
        QVERIFY(!backRect.intersects(titleRect));
        if (layout == PageHeaderOptions::Layout::Stacked) {
            // Stacked puts the button above the title, so the check is vertical, and the test ends
            // here because there is no trailing button to look at.
            QVERIFY(backRect.bottom() < titleRect.top());
            return;
        }
        QVERIFY(backRect.right() < titleRect.left());
        const QRect trailingRect = shown.inHeader(shown.trailing);
        // QRect::right() is the last pixel inside, one less than left plus width. With a right
        // margin of 20, for example, a button flush with the margin ends at 600 - 20 - 1 = 579.
        QVERIFY2(trailingRect.right() >= kWidth - options.margins.right() - 1,
                 qPrintable(QStringLiteral("right edge %1").arg(trailingRect.right())));
        QVERIFY(!trailingRect.intersects(titleRect));
    }

    // A centred title stays on the middle whatever stands at the sides.
    void centredTitleStaysCentred()
    {
        PageHeaderOptions options;
        options.layout = PageHeaderOptions::Layout::CentreTitle;
        Shown shown(options);
        const QRect title = shown.inHeader(shown.header.titleLabel());
        // Integer rounding may shift the centre by a pixel, so anything from 298 to 302 passes.
        QVERIFY2(qAbs(title.center().x() - kWidth / 2) <= 2,
                 qPrintable(QStringLiteral("title centre %1").arg(title.center().x())));
    }

    void sizesFollowTheOptions_data()
    {
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("backPx");
        QTest::addColumn<int>("titlePx");
        QTest::addColumn<int>("weight");
        QTest::newRow("AI pages") << 44 << 13 << 15 << 600;
        QTest::newRow("ranking") << 52 << 14 << 16 << 600;
        QTest::newRow("calendar") << 44 << 13 << 16 << 700;
    }

    void sizesFollowTheOptions()
    {
        QFETCH(int, height);
        QFETCH(int, backPx);
        QFETCH(int, titlePx);
        QFETCH(int, weight);
        PageHeaderOptions options;
        options.height = height;
        options.backFontPx = backPx;
        options.titleFontPx = titlePx;
        options.titleWeight = weight;
        Shown shown(options);
        QCOMPARE(shown.header.height(), height);
        // The resize in Shown would give this height by itself. Equal minimum and maximum show
        // that the header fixed its own height.
        QCOMPARE(shown.header.minimumHeight(), height);
        QCOMPARE(shown.header.maximumHeight(), height);
        QCOMPARE(shown.header.backButton()->font().pixelSize(), backPx);
        QCOMPARE(shown.header.titleLabel()->font().pixelSize(), titlePx);
        // The weight is an enum in Qt 6, so it is cast for the comparison with the plain number.
        QCOMPARE(int(shown.header.titleLabel()->font().weight()), weight);
    }

    // A header without a height grows with its content instead of clipping it.
    void noHeightFollowsTheContent()
    {
        PageHeaderOptions options;
        options.layout = PageHeaderOptions::Layout::Stacked;
        options.height = 0;
        options.titleFontPx = 20;
        PageHeader header(QStringLiteral("h"), QStringLiteral("聊天设置"), options);
        // For whole numbers, more than the sum less one means at least the sum: both rows must fit
        // in full, with or without spacing between them.
        QVERIFY(header.sizeHint().height() > header.backButton()->sizeHint().height() +
                                                 header.titleLabel()->sizeHint().height() - 1);
        // QWIDGETSIZE_MAX is Qt's default maximum, so this shows that no upper limit was set.
        QCOMPARE(header.maximumHeight(), QWIDGETSIZE_MAX);
    }

    // A widget put in the title's place takes it, centred; the title label can sit inside it.
    void titleWidgetTakesTheTitlesPlace()
    {
        PageHeaderOptions options;
        options.layout = PageHeaderOptions::Layout::CentreTitle;
        PageHeader header(QStringLiteral("h"), QStringLiteral("Corva"), options);
        auto *pill = new QWidget(&header);
        auto *column = new QVBoxLayout(pill);
        header.setTitleWidget(pill);
        // Adding the label to this layout makes the pill its parent. It happens after
        // setTitleWidget, so the label is moved out of a header whose title place has already been
        // given to the pill.
        column->addWidget(header.titleLabel());
        column->addWidget(new QLabel(QStringLiteral("2 人在线")));
        header.addTrailing(new QPushButton(QStringLiteral("⋯")));
        header.resize(kWidth, options.height);
        header.show();
        header.layout()->activate();
        QCOMPARE(header.titleLabel()->parentWidget(), pill);
        const QRect pillRect(pill->pos(), pill->size());
        QVERIFY2(qAbs(pillRect.center().x() - kWidth / 2) <= 2,
                 qPrintable(QStringLiteral("pill centre %1").arg(pillRect.center().x())));
        QVERIFY(!pillRect.intersects(header.backButton()->geometry()));
    }
};

NUVARIN_TEST_MAIN(TestPageHeader)
#include "tst_pageheader.moc"
