#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/MessageDisplayWidget.h"
#include "core/DialogStyle.h"
#include "core/Palette.h"
#include "platform/nim/testing.h"
#include "support/IconsOnButtons.h"
#include "support/MainWindowFixture.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QToolButton>

using namespace testsupport;

namespace {

// The lightest pixel of a widget in its dialog's picture: text drawn light on the dark
// background shows as one well above it.
int lightestIn(const QImage &shot, const QWidget *dialog, const QWidget *widget)
{
    const QRect area(widget->mapTo(dialog, QPoint(0, 0)), widget->size());
    int lightest = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x)
            lightest = qMax(lightest, QColor(shot.pixel(x, y)).lightness());
    }
    return lightest;
}

QPushButton *defaultButton(const QDialog *dialog)
{
    for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
        if (button->isDefault())
            return button;
    }
    return nullptr;
}

} // namespace

// Dialogs opened from the signed-in window, styled as start-up styles the application: message
// boxes (built by a page or by Qt's static helpers), the file chooser and the forward dialog are
// drawn dark with light text and the accent on their main button, never in the light grey of a
// plain Qt dialog nor in the colours of the page they are opened from.
class TestDialogStyle : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;
    MainWindow *w = nullptr;

    QString amy() const { return fx->friends.at(0).accid; }

    static FriendInfo friendInfo(const QString &accid)
    {
        for (const FriendInfo &info : NimService::instance()->getFriendList()) {
            if (info.accid == accid)
                return info;
        }
        return FriendInfo();
    }
    void openAmy()
    {
        w->openConversation(amy());
        QVERIFY(firstPageShown(amy()));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        DialogStyle::install(*qApp);
        fx = std::make_unique<MainWindowFixture>();
        QVERIFY(fx->signIn());
    }
    void init()
    {
        w = fx->freshWindow();
        QVERIFY(w);
    }
    void cleanup() { fx->window.reset(); }
    void cleanupTestCase() { fx.reset(); }

    void dialogs_data()
    {
        QTest::addColumn<QString>("dialog");
        // A widget whose text must be drawn light, and the button that carries the accent.
        QTest::addColumn<QString>("textWidget");
        QTest::addColumn<QString>("accentButton");
        // Both under pages whose sheet paints everything below them.
        QTest::newRow("message box") << "message_box"
                                     << "qt_msgbox_label"
                                     << "default";
        QTest::newRow("static message box") << "static_message_box"
                                            << "qt_msgbox_label"
                                            << "default";
        QTest::newRow("file chooser") << "file_chooser"
                                      << "fileNameLabel"
                                      << "";
        // Its button waits for a chat, drawn disabled (forwardDialogShowsItsStates).
        QTest::newRow("forward dialog") << "forward_dialog"
                                        << "forwardList"
                                        << "";
    }
    void dialogs()
    {
        QFETCH(QString, dialog);
        QFETCH(QString, textWidget);
        QFETCH(QString, accentButton);
        bool looked = false;
        ModalDriver driver([&](QDialog *open) {
            const QImage shot = saveScreenshot(open, "dialogstyle_" + dialog);
            QVERIFY(!shot.isNull());
            QCOMPARE(QColor(shot.pixel(2, 2)), QColor(palette::kPane));
            auto *text = open->findChild<QWidget *>(textWidget);
            QVERIFY(text);
            QVERIFY2(lightestIn(shot, open, text) > 180, "its text must be drawn light");
            if (!accentButton.isEmpty()) {
                QPushButton *button = accentButton == QLatin1String("default")
                                          ? defaultButton(open)
                                          : open->findChild<QPushButton *>(accentButton);
                QVERIFY(button);
                QCOMPARE(QColor(shot.pixel(button->mapTo(open, QPoint(4, button->height() / 2)))),
                         QColor(palette::kAccent));
            }
            // A message box's icon is the program's accent disc, not Qt's light stock picture.
            if (auto *box = qobject_cast<QMessageBox *>(open)) {
                auto *icon = box->findChild<QLabel *>("qt_msgboxex_icon_label");
                QVERIFY(icon);
                QCOMPARE(box->iconPixmap().toImage().pixelColor(6, 16), QColor(palette::kAccent));
                QCOMPARE(
                    QColor(shot.pixel(icon->mapTo(open, icon->rect().center()) - QPoint(10, 0))),
                    QColor(palette::kAccent));
            }
            looked = true;
        });
        if (dialog == QLatin1String("message_box")) {
            w->showFriendDetail(friendInfo(amy()));
            QTest::mouseClick(fx->find<QPushButton>("contactDeleteFriendBtn"), Qt::LeftButton);
        } else if (dialog == QLatin1String("static_message_box")) {
            openAmy();
            w->showChatSettings();
            QPushButton *complain = nullptr;
            for (QPushButton *button : w->findChildren<QPushButton *>()) {
                if (button->accessibleName() == QStringLiteral("投诉") && button->isVisible())
                    complain = button;
            }
            QVERIFY(complain);
            QTest::mouseClick(complain, Qt::LeftButton);
        } else if (dialog == QLatin1String("file_chooser")) {
            openAmy();
            QTest::mouseClick(fx->find<QToolButton>("attachBtn"), Qt::LeftButton);
        } else {
            openAmy();
            emit fx->find<MessageDisplayWidget>("messageView")
                ->messageAction(QStringLiteral("forward"), QStringLiteral("m1"),
                                QStringLiteral("转给别人"), true, MessageKind::Text);
        }
        TRY_COMPARE(driver.opened, 1);
        QVERIFY(looked);
    }

    // The forward dialog's "转发" waits for a chat: disabled it looks disabled, not like the
    // accent button it becomes; and no row looks chosen before one is.
    void forwardDialogShowsItsStates()
    {
        openAmy();
        bool looked = false;
        ModalDriver driver([&](QDialog *open) {
            auto *list = open->findChild<QListWidget *>("forwardList");
            auto *button = open->findChild<QPushButton *>("forwardButton");
            QVERIFY(list && button && list->count() >= 2);
            const auto rowColour = [&](const QImage &shot, int row) {
                const QRect rect = list->visualItemRect(list->item(row));
                return colorAt(shot, open, list->viewport(), rect.right() - 4, rect.center().y());
            };
            const auto buttonColour = [&](const QImage &shot) {
                return QColor(shot.pixel(button->mapTo(open, QPoint(4, button->height() / 2))));
            };
            const QImage before = saveScreenshot(open, "dialogstyle_forward_nothing_chosen");
            QVERIFY(!button->isEnabled());
            QVERIFY(buttonColour(before) != QColor(palette::kAccent));
            QCOMPARE(rowColour(before, 0), rowColour(before, 1));

            list->item(0)->setSelected(true);
            QVERIFY(button->isEnabled());
            const QImage after = saveScreenshot(open, "dialogstyle_forward_chosen");
            QCOMPARE(buttonColour(after), QColor(palette::kAccent));
            QVERIFY(rowColour(after, 0) != rowColour(after, 1));
            QCOMPARE(rowColour(after, 1), rowColour(before, 1));
            looked = true;
        });
        emit fx->find<MessageDisplayWidget>("messageView")
            ->messageAction(QStringLiteral("forward"), QStringLiteral("m1"),
                            QStringLiteral("转给别人"), true, MessageKind::Text);
        TRY_COMPARE(driver.opened, 1);
        QVERIFY(looked);
    }

    // Where the desktop's style would give dialog buttons Qt's stock icons, a message box's
    // buttons stay without them beside the program's own icon.
    void messageBoxButtonsCarryNoStockIcons()
    {
        IconsOnButtons style;
        QMessageBox box(w);
        box.setIcon(QMessageBox::Question);
        box.setText(QStringLiteral("确定删除吗？"));
        auto *buttonBox = box.findChild<QDialogButtonBox *>();
        QVERIFY(buttonBox);
        buttonBox->setStyle(&style);
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QCOMPARE(box.buttons().size(), 2);
        for (QAbstractButton *button : box.buttons())
            QVERIFY2(button->icon().isNull(), qPrintable(button->text()));
        saveScreenshot(&box, "dialogstyle_message_box_buttons");
    }
};

NUVARIN_TEST_MAIN(TestDialogStyle)
#include "tst_dialogstyle.moc"
