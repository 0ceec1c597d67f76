#include "core/MapStamp.h"
#include "core/Palette.h"
#include "support/LoginDialogFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QSettings>
#include <QStackedWidget>

using namespace testsupport;

namespace {

// What the sign-in page shows at a moment: its fields, where they stand, and whether each of
// them was painted yet.
class PageWatch : public QObject
{
public:
    explicit PageWatch(LoginDialog *dialog)
        : m_dialog(dialog)
    {
        dialog->installEventFilter(this);
        for (QWidget *widget : dialog->findChildren<QWidget *>())
            widget->installEventFilter(this);
    }

    // Widgets painted so far, by object name (unnamed ones left out).
    QSet<QString> painted;
    // The dialog's first paint: what the page held then.
    bool dialogPainted = false;
    QStringList atFirstPaint;

    QStringList pageNow() const
    {
        QStringList lines;
        for (const char *name : {"accountEdit", "passwordEdit", "loginButton", "heading"}) {
            const QWidget *widget = m_dialog->findChild<QWidget *>(QString::fromLatin1(name));
            if (!widget) {
                lines << QString::fromLatin1(name) + QStringLiteral(" missing");
                continue;
            }
            const QRect place(widget->mapTo(m_dialog, QPoint(0, 0)), widget->size());
            QString line = widget->objectName() + QLatin1Char(' ');
            QDebug(&line) << place << widget->isVisible();
            lines << line;
        }
        return lines;
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint) {
            if (watched == m_dialog && !std::exchange(dialogPainted, true))
                atFirstPaint = pageNow();
            if (!watched->objectName().isEmpty())
                painted.insert(watched->objectName());
        }
        return false;
    }

private:
    LoginDialog *m_dialog;
};

} // namespace

// The sign-in window's first frame shows its page: the page is built and laid out before the
// window is mapped, and the start's stamp is written once that frame is on the display.
class TestLoginFirstFrame : public QObject
{
    Q_OBJECT

    std::unique_ptr<LoginDialogFixture> fx;

private slots:
    void init()
    {
        fx = std::make_unique<LoginDialogFixture>();
        QFile::remove(LoginDialog::rememberFilePath());
    }
    void cleanup() { fx.reset(); }

    void firstFrameShowsThePage_data()
    {
        QTest::addColumn<QString>("remembered");
        QTest::addColumn<int>("type");
        QTest::newRow("nothing remembered") << QString() << 0;
        QTest::newRow("a remembered phone") << QStringLiteral("13900000000") << 0;
        QTest::newRow("a remembered mail address") << QStringLiteral("user@example.com") << 1;
    }
    void firstFrameShowsThePage()
    {
        QFETCH(QString, remembered);
        QFETCH(int, type);
        if (!remembered.isEmpty()) {
            QSettings file(LoginDialog::rememberFilePath(), QSettings::IniFormat);
            file.setValue(QStringLiteral("remember"), true);
            file.setValue(QStringLiteral("account"), remembered);
            file.setValue(QStringLiteral("type"), type);
            fx->keyStore->write(remembered, QStringLiteral("pw"));
        }

        LoginDialog dialog(loginServices());
        // Built before the window exists.
        QVERIFY(!dialog.windowHandle());
        QVERIFY(edit(&dialog, "accountEdit"));
        QCOMPARE(edit(&dialog, "accountEdit")->text(), remembered);
        QCOMPARE(child<QStackedWidget>(&dialog, "pageStack")->currentIndex(),
                 int(LoginDialog::SignInPage));

        PageWatch watch(&dialog);
        bool stamped = false;
        QSet<QString> paintedAtStamp;
        QStringList pageAtStamp;
        QImage firstFrame;
        qApp->installEventFilter(new mapstamp::FirstFrame(qApp, [&] {
            stamped = true;
            paintedAtStamp = watch.painted;
            pageAtStamp = watch.pageNow();
            firstFrame = saveScreenshot(&dialog, QStringLiteral("login_first_frame"));
        }));
        dialog.show();
        TRY_VERIFY(stamped);

        // The first paint of the window already had the page laid out as it stays.
        QVERIFY(watch.dialogPainted);
        QCOMPARE(watch.atFirstPaint, pageAtStamp);
        for (const QString &line : pageAtStamp) {
            QVERIFY2(line.trimmed().endsWith(QLatin1String("true")), qPrintable(line));
            QVERIFY2(!line.contains(QLatin1String("QRect(0,0 0x0)")), qPrintable(line));
        }
        // The stamp follows the page's paint, not the empty window's.
        for (const char *name : {"accountEdit", "passwordEdit", "loginButton", "heading"})
            QVERIFY2(paintedAtStamp.contains(QString::fromLatin1(name)), name);
        if (!remembered.isEmpty())
            QCOMPARE(edit(&dialog, "passwordEdit")->text(), QStringLiteral("pw"));

        // The frame of the page: the content's colour at the corner, the heading drawn.
        QVERIFY(!firstFrame.isNull());
        QCOMPARE(colorAt(firstFrame, &dialog, &dialog, 5, 200), QColor(palette::kContent));
        QLabel *heading = label(&dialog, "heading");
        bool headingDrawn = false;
        for (int x = 0; x < heading->width() && !headingDrawn; ++x)
            headingDrawn = colorAt(firstFrame, &dialog, heading, x, heading->height() / 2) !=
                           QColor(palette::kContent);
        QVERIFY(headingDrawn);
    }

    // The heading is a plain label: it takes the room and draws the pixels of the first-level
    // rich-text heading it stands for.
    void headingDrawsAsTheRichTextHeading()
    {
        LoginDialog dialog(loginServices());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QLabel *heading = label(&dialog, "heading");
        QVERIFY(heading);
        QCOMPARE(heading->textFormat(), Qt::AutoText);
        QVERIFY(!Qt::mightBeRichText(heading->text()));
        auto *richText = new QLabel(palette::sheet("<h1 style='color:$text'>Nuvarin</h1>"),
                                    heading->parentWidget());
        richText->setTextFormat(Qt::RichText);
        richText->setAlignment(Qt::AlignCenter);
        QCOMPARE(heading->sizeHint(), richText->sizeHint());
        richText->setGeometry(heading->geometry());
        richText->show();
        QCOMPARE(heading->grab().toImage(), richText->grab().toImage());
    }
};

NUVARIN_TEST_MAIN(TestLoginFirstFrame)
#include "tst_loginfirstframe.moc"
