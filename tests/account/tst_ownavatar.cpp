#include "account/OwnAvatar.h"
#include "app/NimService.h"
#include "core/AccountApi.h"
#include "im/Contacts.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPushButton>

using namespace testsupport;

namespace {

QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Red, green and blue thirds side by side: only the green middle is the centred square.
QByteArray widePicture()
{
    QImage image(120, 40, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(0, 0, 40, 40, Qt::red);
    painter.fillRect(40, 0, 40, 40, Qt::green);
    painter.fillRect(80, 0, 40, 40, Qt::blue);
    painter.end();
    return png(image);
}

QByteArray plainPicture(const QColor &colour, int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    image.fill(colour);
    return png(image);
}

bool near(const QColor &a, const QColor &b)
{
    return qAbs(a.red() - b.red()) < 24 && qAbs(a.green() - b.green()) < 24 &&
           qAbs(a.blue() - b.blue()) < 24;
}

} // namespace

// The side bar's own avatar: fetched once per picture through the avatar loader, cut to its
// centred square, and left alone when nothing usable comes.
class TestOwnAvatar : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    NimService *service() const { return NimService::instance(); }
    FakeBackend &backend() const { return fx->login.backend; }
    QPushButton *button() const { return w->findChild<QPushButton *>(QStringLiteral("avatarBtn")); }
    QString shownUrl() const { return button()->property("avatarUrl").toString(); }
    // Each case serves its pictures under names of its own: the avatar loader of the program
    // remembers URLs across cases.
    static QString named(const QString &name)
    {
        return QLatin1String(QTest::currentTestFunction()) + QLatin1Char('_') + name;
    }
    QString url(const QString &name) const { return backend().pictureUrl(named(name)); }
    int fetches(const QString &name) const
    {
        return backend().requestsTo("GET", FakeBackend::picturePath(named(name))).size();
    }
    QImage icon() const { return button()->icon().pixmap(36, 36).toImage(); }
    // The profile answer the window listens to.
    void announce(const QString &url, bool success = true)
    {
        emit service()->account()->userProfileLoaded(success, url, QString());
    }

private slots:
    void initTestCase()
    {
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        backend().setPicture(named(QStringLiteral("wide.png")), widePicture());
        backend().setPicture(named(QStringLiteral("tiny.png")), plainPicture(Qt::magenta, 3));
        backend().setPicture(named(QStringLiteral("text.png")), QByteArrayLiteral("not a picture"));
    }
    void cleanup() { fx.reset(); }

    // The login reply names the avatar; the window shows it once the IM login is done.
    void shownFromTheLoginReply()
    {
        backend().accountByUsername(fx->account.username)->avatar = url(QStringLiteral("wide.png"));
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        TRY_COMPARE(shownUrl(), url(QStringLiteral("wide.png")));
        QCOMPARE(button()->text(), QString());
        QCOMPARE(button()->styleSheet(), QStringLiteral("border-radius: 8px;"));
        QCOMPARE(button()->iconSize(), QSize(36, 36));
        const QImage shown = icon();
        for (const QPoint &at : {QPoint(4, 18), QPoint(18, 18), QPoint(31, 18)})
            QVERIFY2(near(shown.pixelColor(at), Qt::green), qPrintable(QString::number(at.x())));
        // Rounded corners are see-through.
        QCOMPARE(shown.pixelColor(0, 0).alpha(), 0);
        saveScreenshot(w->findChild<QWidget *>(QStringLiteral("sideBar")),
                       QStringLiteral("account_sidebar_avatar"));

        // Shown already: no further request.
        const int fetched = fetches(QStringLiteral("wide.png"));
        announce(url(QStringLiteral("wide.png")));
        QTest::qWait(100);
        QCOMPARE(fetches(QStringLiteral("wide.png")), fetched);
    }

    void fetchedOnceAndKeptInMemory()
    {
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        QCOMPARE(button()->text(), QStringLiteral("我"));
        const QString wide = url(QStringLiteral("wide.png"));
        const QString tiny = url(QStringLiteral("tiny.png"));
        announce(wide);
        TRY_COMPARE(shownUrl(), wide);
        // A tiny picture fills the whole square.
        announce(tiny);
        TRY_COMPARE(shownUrl(), tiny);
        QVERIFY(near(icon().pixelColor(18, 18), Qt::magenta));
        QVERIFY(near(icon().pixelColor(2, 18), Qt::magenta));
        // Back to the first: from memory, at once.
        announce(wide);
        QCOMPARE(shownUrl(), wide);
        QCOMPARE(fetches(QStringLiteral("wide.png")), 1);
        QCOMPARE(fetches(QStringLiteral("tiny.png")), 1);
    }

    void nothingUsableLeavesTheButton()
    {
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        const QString wide = url(QStringLiteral("wide.png"));
        announce(wide);
        TRY_COMPARE(shownUrl(), wide);
        const QImage before = icon();

        // Not a picture, a missing one, a failed profile load, an empty URL.
        announce(url(QStringLiteral("text.png")));
        TRY_COMPARE(fetches(QStringLiteral("text.png")), 1);
        announce(url(QStringLiteral("missing.png")));
        TRY_COMPARE(fetches(QStringLiteral("missing.png")), 1);
        announce(url(QStringLiteral("tiny.png")), false);
        announce(QString());
        QTest::qWait(200);
        QCOMPARE(shownUrl(), wide);
        QCOMPARE(icon(), before);
        QCOMPARE(fetches(QStringLiteral("tiny.png")), 0);
        // A failed address rests for a while before it is fetched again.
        announce(url(QStringLiteral("missing.png")));
        QTest::qWait(200);
        QCOMPARE(fetches(QStringLiteral("missing.png")), 1);
        QCOMPARE(shownUrl(), wide);
    }

    // Name cards may bring the avatar when the login did not.
    void nameCardsBringTheAvatar()
    {
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        const QString tiny = url(QStringLiteral("tiny.png"));
        service()->currentUser.avatarUrl.clear();
        service()->avatarCache.insert(fx->account.accid, tiny);
        emit service()->contacts()->userInfoFetched();
        TRY_COMPARE(shownUrl(), tiny);
    }

    void thirtyFourthPictureEmptiesTheMemory()
    {
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
        auto *own = w->findChild<OwnAvatar *>();
        const QByteArray picture = plainPicture(Qt::cyan, 8);
        for (int i = 1; i <= 34; ++i) {
            const QString name = QStringLiteral("p%1.png").arg(i);
            backend().setPicture(named(name), picture);
            announce(url(name));
            TRY_COMPARE(shownUrl(), url(name));
            if (!own)
                own = w->findChild<OwnAvatar *>();
            QCOMPARE(own->cachedCount(), i <= 33 ? i : 1);
        }
    }
};

NUVARIN_TEST_MAIN(TestOwnAvatar)
#include "tst_ownavatar.moc"
