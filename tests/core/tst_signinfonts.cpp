#include "app/NimService.h"
#include "app/Startup.h"
#include "core/LoginDialog.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFontDatabase>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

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

// The visible widgets of the window that draw text, with what they draw.
QList<QPair<QWidget *, QString>> shownTexts(const QWidget *window)
{
    QList<QPair<QWidget *, QString>> texts;
    for (QWidget *widget : window->findChildren<QWidget *>()) {
        if (!widget->isVisibleTo(window))
            continue;
        QString text;
        if (auto *label = qobject_cast<QLabel *>(widget))
            text = label->text();
        else if (auto *button = qobject_cast<QAbstractButton *>(widget))
            text = button->text();
        else if (auto *edit = qobject_cast<QLineEdit *>(widget))
            text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
        if (!text.isEmpty())
            texts.append({widget, text});
    }
    return texts;
}

QString describe(const QFont &font)
{
    const QFontInfo info(font);
    return QStringLiteral("%1 %2px weight %3 (asked: %4)")
        .arg(info.family())
        .arg(info.pixelSize())
        .arg(info.weight())
        .arg(font.family());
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

    // The first frame's text asks for families the font database holds: a name it lacks (the
    // design's family, drawn by its stand-in) sends every size and script of that text through a
    // search of the fallbacks before the same face is found. And the page draws with the few
    // fonts of its design.
    void signInPageAsksForInstalledFamilies()
    {
        startup::mapWindowsFonts();
        LoginDialog dialog(startup::loginServices(NimService::instance()));
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QCOMPARE(dialog.findChild<QStackedWidget *>(QStringLiteral("pageStack"))->currentIndex(),
                 int(LoginDialog::SignInPage));

        const QStringList installed = QFontDatabase::families();
        QSet<QString> fonts;
        const QList<QPair<QWidget *, QString>> texts = shownTexts(&dialog);
        QVERIFY(texts.size() >= 10);
        for (const auto &[widget, text] : texts) {
            const QFont font = widget->font();
            const QString what = text + QStringLiteral(": ") + describe(font);
            QVERIFY2(installed.contains(font.family()), qPrintable(what));
            fonts.insert(describe(font));
        }
        // 12, 13, 14 and 15 px text, the emphasised 15 px tab and button, the 24 px heading.
        QVERIFY2(fonts.size() <= 6,
                 qPrintable(QStringList(fonts.values()).join(QLatin1String("; "))));
        testsupport::saveScreenshot(&dialog, QStringLiteral("signin_fonts"));
    }
};

NUVARIN_TEST_MAIN(TestSignInFonts)
#include "tst_signinfonts.moc"
