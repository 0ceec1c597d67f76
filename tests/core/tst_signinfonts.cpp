#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QPushButton>

namespace {

// The font files this process has mapped.
QStringList mappedFontFiles()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    QStringList files;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const int path = line.indexOf('/');
        const QString file = QString::fromUtf8(path < 0 ? QByteArray() : line.mid(path));
        if (file.contains(QLatin1String("/fonts/")) && !files.contains(file))
            files << file;
    }
    return files;
}

} // namespace

// Fonts are loaded once per process: this program shows nothing before the sign-in page.
class TestSignInFonts : public QObject
{
    Q_OBJECT

private slots:
    // The emphasised tab and button are the regular CJK face emboldened: showing the page opens
    // no bold CJK face.
    void signInPageOpensNoBoldCjkFace()
    {
        startup::mapWindowsFonts();
        LoginDialog dialog(startup::loginServices(NimService::instance()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        dialog.grab();

        const QStringList fonts = mappedFontFiles();
        QVERIFY2(!fonts.filter(QStringLiteral("CJK")).isEmpty(), qPrintable(fonts.join(' ')));
        QVERIFY2(fonts.filter(QStringLiteral("CJK")).filter(QStringLiteral("Bold")).isEmpty(),
                 qPrintable(fonts.join(' ')));

        for (const char *name : {"phoneTab", "loginButton"}) {
            auto *widget = dialog.findChild<QPushButton *>(QLatin1String(name));
            QVERIFY(widget);
            QCOMPARE(widget->font().weight(), QFont::Bold);
            QCOMPARE(QFontInfo(widget->font()).styleName(), QStringLiteral("Regular"));
        }
        // The tab not chosen keeps the page's normal weight.
        auto *emailTab = dialog.findChild<QPushButton *>(QStringLiteral("emailTab"));
        QCOMPARE(emailTab->font().weight(), QFont::Normal);
    }
};

NUVARIN_TEST_MAIN(TestSignInFonts)
#include "tst_signinfonts.moc"
