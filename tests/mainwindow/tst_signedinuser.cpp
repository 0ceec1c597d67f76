/*
 * Reads what six places of the main window show of the signed-in user, against a fake back end,
 * and compares that with the account's data. A row pairs one place with one change: a profile save
 * in the same window, or a sign-in as another account followed by a new window. The place is read
 * once before the change and again after it, so a value kept from the first reading shows up as a
 * mismatch. read() works the place and returns a string, and expected() gives the string to
 * compare with. The fixture is rebuilt for each row, while the seams and the temporary folder last
 * for the whole run.
 */
#include "account/MePage.h"
#include "account/QrCode.h"
#include "account/SettingsRules.h"
#include "app/NimService.h"
#include "core/AccountApi.h"
#include "core/Session.h"
#include "im/ImLink.h"
#include "mainwindow/MainWindowSeams.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QBuffer>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTemporaryDir>

using namespace testsupport;

namespace {

QByteArray picture(const QColor &colour)
{
    QImage image(40, 40, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    // The buffer writes straight into bytes, so the array holds the PNG once save() returns.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The user's own code on white, as a photo of it would be read.
QImage codeOf(const QString &text)
{
    // The code is asked for at 240 pixels and drawn at 40, 40, which leaves a white margin of 40
    // on each side: 40 + 240 + 40 = 320.
    QImage sheet(320, 320, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so nothing is painting on the
    // sheet any more when it is returned.
    QPainter(&sheet).drawImage(40, 40, makeQrCodePixmap(text, 240).toImage());
    return sheet;
}

} // namespace

// The places of the window that read the signed-in user read the session's record as it is when
// they show: after the user saved the profile, and in a window built after signing in as another
// account.
class TestSignedInUser : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    // Borrowed from the fixture. init() sets it, the row with another account sets it again, and
    // it must not be used after cleanup() has reset fx.
    MainWindow *w = nullptr;
    QTemporaryDir dir;
    // The answer of the file chooser seam; scannedAsOwn() sets it before it clicks the scan
    // button.
    QString chosenFile;

    NimService *service() const { return NimService::instance(); }
    Session *session() const { return service()->session(); }
    FakeBackend &backend() const { return fx->login.backend; }
    QWidget *content() const
    {
        return w->findChild<QStackedWidget *>(QStringLiteral("rightStack"))->currentWidget();
    }
    QString avatarShown() const
    {
        // Compares by address, not by pixels. A property not yet set gives an empty string, which
        // read() waits on.
        return w->findChild<QPushButton *>(QStringLiteral("avatarBtn"))
            ->property("avatarUrl")
            .toString();
    }

    // The text of a line edit of the dialog the call opens, which is then closed.
    template<typename Open>
    QString fieldOfDialog(const char *field, Open open)
    {
        QString text;
        // The driver has to exist before open() is called, since a modal dialog keeps that call
        // from returning. It copies the field's text and rejects the dialog, so the dialog is
        // never accepted.
        ModalDriver driver([&text, field](QDialog *dialog) {
            if (auto *edit = dialog->findChild<QLineEdit *>(QLatin1String(field)))
                text = edit->text();
            dialog->reject();
        });
        open();
        // The marker tells a dialog that never came from one whose field is empty or absent, which
        // gives an empty string.
        return driver.finished() ? text : QStringLiteral("<no dialog>");
    }

    // Whether the scanned code of the user id was taken for the user's own.
    bool scannedAsOwn(int userId)
    {
        chosenFile = dir.filePath(QStringLiteral("own.png"));
        if (!codeOf(QStringLiteral("qvex://user/id/%1").arg(userId)).save(chosenFile))
            return false;
        const QString open = w->openConversationId();
        ToastWatch toasts(w);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("scanButton")),
                          Qt::LeftButton);
        // Waits for either outcome, the toast or a change of conversation, so a code taken for
        // somebody else's ends the wait early. The return line then accepts only the first: the
        // wait succeeded and the open conversation is still the one from before the click.
        const bool own = QTest::qWaitFor(
            [&] {
                return toasts.texts().contains(QStringLiteral("这是你自己的二维码")) ||
                       w->openConversationId() != open;
            },
            kTryLimitMs);
        return own && w->openConversationId() == open;
    }

    // What the place shows of the signed-in user: a name, a phone number, a picture's address, or
    // for the scan of the user's own code whether it is taken for the user's own.
    QString read(const QString &place, int userId)
    {
        if (place == QLatin1String("me card")) {
            w->switchMainPage(MainWindow::MePage);
            return w->mePage()->findChild<QLabel *>(QStringLiteral("meNameLabel"))->text();
        }
        if (place == QLatin1String("member centre")) {
            // Set on the session's own record before the page is asked for. Only the name is
            // compared here; a page without the name label gives the marker text instead of a
            // crash.
            session()->user().approveStatus = true;
            w->showMemberCenter();
            auto *name = content()->findChild<QLabel *>(QStringLiteral("memberName"));
            return name ? name->text() : QStringLiteral("<no member centre>");
        }
        if (place == QLatin1String("purchase dialog")) {
            return fieldOfDialog("memberPhone", [this] {
                w->showMemberPurchaseDialog(w, QStringLiteral("month"), QStringLiteral("月度会员"),
                                            30, 30);
            });
        }
        if (place == QLatin1String("recharge dialog"))
            return fieldOfDialog("rechargePhone", [this] { w->showRechargeDialog(); });
        if (place == QLatin1String("own qr code"))
            return scannedAsOwn(userId) ? QStringLiteral("own") : QStringLiteral("not own");
        (void)QTest::qWaitFor([this] { return !avatarShown().isEmpty(); }, kTryLimitMs);
        // Reached for the side bar avatar, the one place not named above. The wait's result is
        // dropped on purpose: an address still empty fails the caller's comparison.
        return avatarShown();
    }
    // What the place should show of this user.
    static QString expected(const QString &place, const QString &nickname, const QString &username,
                            const QString &avatarUrl)
    {
        // The nickname goes through the same cardName() rule for both places, so this test does
        // not fix the rule's wording.
        if (place == QLatin1String("me card") || place == QLatin1String("member centre"))
            return settingsrules::cardName(nickname);
        if (place == QLatin1String("purchase dialog") || place == QLatin1String("recharge dialog"))
            return username;
        if (place == QLatin1String("own qr code"))
            return QStringLiteral("own");
        return avatarUrl;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(dir.isValid());
        MainWindowSeams seams;
        seams.quit = [] {};
        seams.trayAvailable = [] { return true; };
        seams.showTrayMessage = [](const QString &, const QString &, int) {};
        // Reads chosenFile when the window calls it, not when the seam is set, so a path chosen
        // later in a test is the one returned.
        seams.chooseFile = [this](QWidget *, const QString &, const QString &) {
            return chosenFile;
        };
        // Answers a message box without showing it, so none can block the run.
        seams.runMessageBox = [](QMessageBox &) { return int(QMessageBox::Cancel); };
        mainseams::set(seams);
    }
    void init()
    {
        fx = std::make_unique<MainWindowFixture>();
        backend().setPicture(QStringLiteral("first.png"), picture(Qt::red));
        backend().setPicture(QStringLiteral("saved.png"), picture(Qt::green));
        backend().setPicture(QStringLiteral("other.png"), picture(Qt::blue));
        // Set before signIn(), so the record the session gets at sign-in already carries the first
        // picture.
        backend().accountByUsername(fx->account.username)->avatar =
            backend().pictureUrl(QStringLiteral("first.png"));
        QVERIFY(fx->signIn());
        w = fx->createWindow();
        QVERIFY(w);
    }
    void cleanup() { fx.reset(); }

    void everyPlaceReadsTheSignedInUser_data()
    {
        QTest::addColumn<QString>("place");
        QTest::addColumn<bool>("otherAccount");
        // Six places times two changes make twelve rows.
        for (const char *place : {"me card", "member centre", "purchase dialog", "recharge dialog",
                                  "own qr code", "side bar avatar"}) {
            QTest::addRow("%s after a profile save", place) << QString::fromLatin1(place) << false;
            QTest::addRow("%s after signing in as another account", place)
                << QString::fromLatin1(place) << true;
        }
    }
    void everyPlaceReadsTheSignedInUser()
    {
        QFETCH(QString, place);
        QFETCH(bool, otherAccount);
        QCOMPARE(read(place, fx->account.userId),
                 expected(place, fx->account.nickname, fx->account.username,
                          backend().pictureUrl(QStringLiteral("first.png"))));
        if (!otherAccount) {
            // One spy covers both saves: entry 0 is the answer to the profile save and entry 1 the
            // answer to the avatar save. The second save starts only after the first answer, which
            // keeps that order certain.
            QSignalSpy saved(service()->account(), &AccountApi::userInfoUpdated);
            service()->account()->updateUserProfile(QStringLiteral("新名字"), QString(), QString(),
                                                    QString(), QString());
            QVERIFY(saved.wait(kTryLimitMs));
            service()->account()->updateAvatar(backend().pictureUrl(QStringLiteral("saved.png")));
            QVERIFY(saved.wait(kTryLimitMs));
            QCOMPARE(saved.at(1).at(0).toBool(), true);
            // Reads through the same window as before the save. It retries, because the window may
            // take up the new record a little later than the signal.
            TRY_COMPARE(read(place, fx->account.userId),
                        expected(place, QStringLiteral("新名字"), fx->account.username,
                                 backend().pictureUrl(QStringLiteral("saved.png"))));
            return;
        }
        fx->addFriendAccounts();
        const FakeFriend &peer = fx->friends.first();
        FakeAccount *other = backend().accountByUsername(peer.username);
        QVERIFY(other);
        other->avatar = backend().pictureUrl(QStringLiteral("other.png"));
        // Both spies are made before the call they watch, so a signal sent early is not missed.
        QSignalSpy loggedOut(session(), &Session::logoutSuccess);
        session()->logout();
        QVERIFY(loggedOut.wait(kTryLimitMs));
        QSignalSpy imSignedIn(service()->imLink(), &ImLink::nimSDKLoginSuccess);
        session()->login(peer.username, QStringLiteral("pw"));
        QVERIFY(imSignedIn.wait(kTryLimitMs));
        // Makes sure the session really changed accounts; otherwise a mismatch below would say
        // nothing about the window.
        QCOMPARE(session()->user().accid, peer.accid);
        // read() and its helpers go through w, so it must point to the window built after the
        // second sign-in.
        w = fx->createWindow();
        QVERIFY(w);
        TRY_COMPARE(read(place, other->userId),
                    expected(place, peer.nickName, peer.username, other->avatar));
    }
};

NUVARIN_TEST_MAIN(TestSignedInUser)
#include "tst_signedinuser.moc"
