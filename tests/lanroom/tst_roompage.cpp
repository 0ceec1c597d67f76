/*
 * Drives the LAN-room page through its input, buttons and menus, and checks the rows in its
 * message model against the state of the room behind it. init() builds a new bus, clock, room,
 * loopback backend, avatar loader and page for each test, and cleanup() takes the page down before
 * the objects it was given. Tests of the list put messages straight into the room and have the
 * page rebuild its rows. The others show the page, which starts the room, and act by mouse and
 * keys. The signed-in user comes from the process-wide NimService, so changes made there outlast
 * the test unless they are set back. Changed seams have to be handed to the page again before the
 * action that uses them.
 */
#include "app/NimService.h"
#include "app/Startup.h"
#include "core/AvatarLoader.h"
#include "core/Clock.h"
#include "core/LimitedDownloader.h"
#include "devserver/FakeBackend.h"
#include "im/Teams.h"
#include "lanroom/IntranetCodec.h"
#include "lanroom/IntranetWidget.h"
#include "lanroom/RoomMessageDelegate.h"
#include "support/IconsOnButtons.h"
#include "support/LanRoomFixture.h"
#include "support/LoginDialogFixture.h"
#include "support/PictureBytes.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QBuffer>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <sys/stat.h>

#include <memory>

using namespace testsupport;

namespace {

// In seconds, as message times are; the screenshot test multiplies it by 1000 for the clock, which
// counts milliseconds.
const double kBaseTs = 1700000000.0;

// The sender follows from mine: "me" is the account init() signs in, "b" stands for a peer.
// Messages made without a time share kBaseTs, so no gap between them calls for a separator and
// just the first row of the list is one.
IntranetMessage message(const QString &guid, const QString &kind, const QString &text,
                        bool mine = false, const QString &nick = QString(), double ts = kBaseTs)
{
    IntranetMessage m;
    m.guid = guid;
    m.from = mine ? QStringLiteral("me") : QStringLiteral("b");
    m.kind = kind;
    m.text = text;
    m.mine = mine;
    m.nick = nick;
    m.ts = ts;
    return m;
}

// Encodes a plain one-coloured picture in memory. The format matters to the size tests: one colour
// compresses to very little as PNG or JPG, while BMP grows with the pixel count.
QByteArray pictureBytes(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(QColor(70, 160, 120));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// A short write counts as a failure too. The file is closed, and so flushed, when it goes out of
// scope, so the page can read all of it once this returns.
bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// An empty string when no toast is up, so that a comparison in a test fails with a readable
// message instead of reading from an empty list.
QString lastToast(const QWidget *window)
{
    const QList<QLabel *> toasts = toastsOn(window);
    return toasts.isEmpty() ? QString() : toasts.last()->text();
}

} // namespace

// The LAN-room page on a room of its own on an in-process bus, without the IM layer.
class TestRoomPage : public QObject
{
    Q_OBJECT

    std::unique_ptr<MdnsBus> bus;
    // The room is made from references to the bus and this clock. Both are declared before it and
    // left alone by cleanup(), so they are replaced in the next init(), when the old room is
    // already gone.
    std::unique_ptr<ManualClock> clock;
    std::unique_ptr<IntranetService> room;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<AvatarLoader> avatars;
    // Owned by the avatar loader, which init() makes its parent: the pointer is good for as long
    // as avatars is. Tests use it to change the download limits.
    LimitedDownloader *downloader = nullptr;
    std::unique_ptr<IntranetWidget> page;
    // The test's own set of hooks, edited in place and then passed to the page with setSeams().
    IntranetPageSeams seams;

    // One instance for the whole process: init() renews the account and nickname, anything else a
    // test changes here it has to undo itself.
    NimService *nim() { return NimService::instance(); }

    // Goes around the room's sending and receiving: the list is replaced in place and the page is
    // told directly, so the new rows can be checked as soon as this returns.
    void setMessages(const QList<IntranetMessage> &messages)
    {
        room->recentMessages = messages;
        page->onMessagesChanged();
    }

    // Model row numbers in ascending order, with the separators counted in, as joinButton() and
    // the view's index expect them.
    QList<int> rowsOfType(RoomRow::Type type) const
    {
        QList<int> rows;
        for (int i = 0; i < page->messageModel()->rowCount(); ++i) {
            if (page->messageModel()->rowAt(i).type == type)
                rows.append(i);
        }
        return rows;
    }

    // n counts messages, not model rows. With separators at rows 0 and 3, message 2 is row 4. The
    // message must exist, since at() does not accept an index past the end. Rows change with a
    // rebuild, so tests ask again after one and do not hold on to the reference.
    const RoomRow &messageRow(int n) const
    {
        return page->messageModel()->rowAt(rowsOfType(RoomRow::Type::Message).at(n));
    }

    // Showing the page also starts the room. The window has to be active before the focus checks
    // and key clicks can work. A failed QVERIFY here leaves this helper alone: the test is marked
    // as failed but its next lines still run.
    void showPage()
    {
        page->show();
        QApplication::setActiveWindow(page.get());
        QVERIFY(QTest::qWaitForWindowActive(page.get()));
    }

    // Found by the code the cell carries as a property; nullptr when the panel has no such cell.
    QLabel *emojiCell(const QString &code) const
    {
        for (QLabel *cell : page->emojiPanel()->findChildren<QLabel *>()) {
            if (cell->property("emojiTag").toString() == code)
                return cell;
        }
        return nullptr;
    }

    // The start of the text is enough, so a test need not know what follows it. Takes the first
    // match, nullptr for none. A rebuild of the menu replaces its labels, so look them up again
    // afterwards.
    QLabel *menuLabel(const QString &startsWith) const
    {
        for (QLabel *label : page->moreMenu()->findChildren<QLabel *>()) {
            if (label->text().startsWith(startsWith))
                return label;
        }
        return nullptr;
    }

    // Empty while the menu's top edge lies over the page's window; where both lie otherwise.
    QString menuOutsideTheWindow() const
    {
        // Both rectangles are in screen coordinates. The menu is a window of its own and its frame
        // counts; the page's area is taken from where its window's origin lies on the screen.
        const QRect menu = page->moreMenu()->frameGeometry();
        const QRect window(page->window()->mapToGlobal(QPoint(0, 0)), page->window()->size());
        // Two corners suffice because the sides of the menu are vertical. Its lower edge is left
        // out: the menu may hang below the window.
        if (window.contains(menu.topLeft()) && window.contains(menu.topRight()))
            return QString();
        return QStringLiteral("menu %1..%2 at %3; window %4..%5")
            .arg(menu.left())
            .arg(menu.right())
            .arg(menu.top())
            .arg(window.left())
            .arg(window.right());
    }

    // The leftmost column of the menu's screenshot, in the menu's coordinates, where the text
    // in that part of the widget differs from the menu's background; -1 for none.
    int firstInkColumn(const QImage &shot, const QWidget *widget, const QRect &area) const
    {
        // The item rectangles of a list are relative to its viewport and a label's to itself.
        // Mapping both to the menu makes their columns comparable. The result is used directly as
        // a pixel position, so the screenshot needs one pixel per coordinate.
        const QPoint origin = widget->mapTo(page->moreMenu(), area.topLeft());
        // The area's top left pixel serves as the background, so no text may reach that corner.
        const QColor background = shot.pixelColor(origin.x(), origin.y());
        // Columns on the outside, rows within: the first hit is then the leftmost one, whatever
        // its height.
        for (int x = 0; x < area.width(); ++x) {
            for (int y = 0; y < area.height(); ++y) {
                const QColor c = shot.pixelColor(origin.x() + x, origin.y() + y);
                // Lightness runs from 0 to 255. The margin passes over the faint edge pixels of
                // smoothed text: on a background of 30, a pixel counts from 91 on.
                if (qAbs(c.lightness() - background.lightness()) > 60)
                    return origin.x() + x;
            }
        }
        return -1;
    }

private slots:
    // Runs before each data row as well, not just once per test function. The order follows the
    // dependencies: the room needs the bus and the clock, the page needs the room and the avatar
    // loader.
    void init()
    {
        nim()->currentUser.accid = QStringLiteral("me");
        nim()->currentUser.nickname = QStringLiteral("小明");
        bus = std::make_unique<MdnsBus>();
        clock = std::make_unique<ManualClock>();
        room = lanService(*bus, *clock, QStringLiteral("me"), QStringLiteral("小明"),
                          QStringLiteral("127.0.0.1"));
        // Files of an earlier test or run go before the page is shown and the room started.
        QDir(room->cacheDir()).removeRecursively();
        backend = std::make_unique<FakeBackend>();
        // When this fails, Qt Test skips the test function and goes on to cleanup(), which copes
        // with the members still empty.
        QVERIFY(backend->listenLocal());
        // Made without a parent because the loader it belongs to takes it in its constructor and
        // does not exist yet; the parent is set right after.
        downloader = new LimitedDownloader;
        avatars = std::make_unique<AvatarLoader>(nullptr, downloader);
        downloader->setParent(avatars.get());
        page = std::make_unique<IntranetWidget>(room.get(), nim()->session(), nim()->teams(),
                                                avatars.get());
        // The hooks of the test before may hold references to its local variables, such as its
        // temporary folder, so they are dropped here.
        seams = IntranetPageSeams();
        page->setSeams(seams);
        page->resize(720, 640);
    }

    // The page goes first, as it was given plain pointers to the room and the avatar loader. The
    // loader takes its downloader along, and the backend stays up until nothing is left that could
    // ask it. The folder under the home directory is removed so that what is filed there does not
    // reach the next test.
    void cleanup()
    {
        page.reset();
        avatars.reset();
        room.reset();
        backend.reset();
        QDir(QDir::homePath() + QStringLiteral("/.nuvarin")).removeRecursively();
    }

    // ---- Composer ----

    void blanksAreNotSent_data()
    {
        // Return and the button have to follow the same rule, so the whole test runs once for
        // each.
        QTest::addColumn<bool>("byReturn");
        QTest::newRow("Return") << true;
        QTest::newRow("button") << false;
    }
    void blanksAreNotSent()
    {
        QFETCH(bool, byReturn);
        showPage();
        page->input()->setText(QStringLiteral("   "));
        if (byReturn)
            QTest::keyClick(page->input(), Qt::Key_Return);
        else
            QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // A refused text stays as typed, blanks included; just a sent one empties the input.
        QCOMPARE(page->input()->text(), QStringLiteral("   "));
        QVERIFY(room->recentMessages.isEmpty());

        page->input()->setText(QStringLiteral("  你好 "));
        if (byReturn)
            QTest::keyClick(page->input(), Qt::Key_Return);
        else
            QTest::mouseClick(page->sendButton(), Qt::LeftButton);
        // The blanks around the text are cut before sending: the input held two before and one
        // after it, the message holds the two characters alone. The own message is in the room and
        // in the list at once, without the bus being settled.
        QCOMPARE(page->input()->text(), QString());
        QCOMPARE(room->recentMessages.size(), 1);
        QCOMPARE(room->recentMessages.first().text, QStringLiteral("你好"));
        QCOMPARE(messageRow(0).text, QStringLiteral("你好"));
        QVERIFY(messageRow(0).mine);
    }

    // Opening the panel takes the focus from the input, yet the emoji has to go where the cursor
    // was. The position must therefore outlive the loss of focus.
    void emojiLandsAtTheCursor()
    {
        showPage();
        page->input()->setText(QStringLiteral("abcd"));
        page->input()->setFocus();
        page->input()->setCursorPosition(2);
        // Focus may come a moment after it is asked for, so this is retried. Without it the check
        // below, that the panel took the focus, would prove nothing.
        TRY_VERIFY(page->input()->hasFocus());

        QTest::mouseClick(page->emojiButton(), Qt::LeftButton);
        QVERIFY(page->emojiPanel()->isVisible());
        QVERIFY(!page->input()->hasFocus());

        QLabel *cell = emojiCell(QStringLiteral("[笑]"));
        QVERIFY(cell);
        // Counts the labels of the panel, so a label added there for another purpose changes this
        // number too.
        QCOMPARE(page->emojiPanel()->findChildren<QLabel *>().size(), 100);
        QTest::mouseClick(cell, Qt::LeftButton);
        QCOMPARE(page->input()->text(), QStringLiteral("ab[笑]cd"));
        // The code is three characters long, so the cursor goes from 2 to 5, right behind the
        // inserted text and before "cd".
        QCOMPARE(page->input()->cursorPosition(), 2 + QStringLiteral("[笑]").size());
        TRY_VERIFY(page->input()->hasFocus());
        // Picking leaves the panel open, so several emojis can be put in one after another; the
        // button closes it.
        QVERIFY(page->emojiPanel()->isVisible());

        QTest::mouseClick(page->emojiButton(), Qt::LeftButton);
        QVERIFY(!page->emojiPanel()->isVisible());
    }

    void unusablePicturesAreNotSent_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("toast");
        QTest::newRow("missing") << "missing.png" << "图片读取失败";
        // Opening a fifo for reading normally waits for a writer, and there is none. The page has
        // to turn it down without waiting, or the test hangs here.
        QTest::newRow("fifo") << "fifo.png" << "图片读取失败";
        // This one can be read but not decoded, which gives the other toast.
        QTest::newRow("not a picture") << "text.png" << "图片处理失败";
    }
    void unusablePicturesAreNotSent()
    {
        QFETCH(QString, file);
        QFETCH(QString, toast);
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("text.png"), "no picture here"));
        // Both files are made for each row of the data; no file is made under the name the
        // "missing" row asks for.
        QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath("fifo.png")).constData(), 0600), 0);
        const QString path = dir.filePath(file);
        // Takes the place of the file dialog and answers at once with the path.
        seams.pickImage = [path](QWidget *) { return path; };
        page->setSeams(seams);
        showPage();
        page->input()->setText(QStringLiteral("kept"));
        QTest::mouseClick(page->imageButton(), Qt::LeftButton);
        QCOMPARE(lastToast(page.get()), toast);
        QVERIFY(room->recentMessages.isEmpty());
        // A picture that fails must not cost the user the text typed so far.
        QCOMPARE(page->input()->text(), QStringLiteral("kept"));
    }

    void aPictureIsSentAndShown()
    {
        QTemporaryDir dir;
        QVERIFY(writeFile(dir.filePath("p.png"), pictureBytes(1000, 500)));
        seams.pickImage = [&dir](QWidget *) { return dir.filePath("p.png"); };
        page->setSeams(seams);
        showPage();
        QTest::mouseClick(page->imageButton(), Qt::LeftButton);
        QCOMPARE(room->recentMessages.size(), 1);
        // The bubble has the picture's proportions at a width of 240: 1000 by 500 is scaled by
        // 0.24 to 240 by 120.
        QCOMPARE(messageRow(0).content, RoomRow::Content::Picture);
        QCOMPARE(messageRow(0).bubbleSize, QSize(240, 120));
    }

    // ---- Status line ----

    void statusFollowsTheRoom()
    {
        // The missing account is looked at before the state of the room: with the account back and
        // the room still not running, the line says it is starting.
        nim()->currentUser.accid.clear();
        page->refreshStatus();
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("需登录账号"));
        nim()->currentUser.accid = QStringLiteral("me");
        page->refreshStatus();
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("启动中…"));

        showPage();
        // Nothing here starts the room by hand; showing the page does. The user alone counts as
        // one online.
        QVERIFY(room->running);
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("1 人在线"));

        auto b = lanService(*bus, *clock, QStringLiteral("b"), QStringLiteral("小波"));
        auto c = lanService(*bus, *clock, QStringLiteral("c"));
        b->start();
        c->start();
        // The comma expression settles the bus on each retry and yields just the last part, the
        // check for two peers. With the user that makes the three on the status line.
        TRY_VERIFY((bus->settle(), room->peerList.size() == 2));
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("3 人在线"));

        // A bound team's members count, without the user and the room's master account.
        QList<TeamMemberData> members;
        // Seven are listed. Leaving out "me" and "master" gives five, and the user counted once
        // makes six. The two peers from the bus are not added on top.
        for (const char *accid : {"me", "master", "m1", "m2", "m3", "m4", "m5"}) {
            TeamMemberData member;
            member.accid = QString::fromLatin1(accid);
            members.append(member);
        }
        room->boundTeamId = QStringLiteral("t5");
        room->masterAccid = QStringLiteral("master");
        nim()->teamMembers.insert(QStringLiteral("t5"), members);
        // The assignments above tell the page nothing. This signal is what brings the status line
        // up to date, since the test does not call refreshStatus() again.
        emit nim()->teams()->teamMembersLoaded(QStringLiteral("t5"), members);
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("6 人在线"));
        // The member lists live in the process-wide client and would still be there for later
        // tests.
        nim()->teamMembers.remove(QStringLiteral("t5"));

        // Hiding stops the room, and the line falls back to the starting text although team and
        // peers were known a moment ago.
        page->hide();
        QVERIFY(!room->running);
        QCOMPARE(page->statusLabel()->text(), QStringLiteral("启动中…"));
        showPage();
        QVERIFY(room->running);
    }

    // ---- Message list ----

    void separatorsAndNames()
    {
        // The gaps sit on both sides of the limit: the second message comes exactly 300 seconds
        // after the first and gets no separator, the third 300.001 seconds after the second and
        // gets one.
        IntranetMessage anon = message("g3", "text", "hi", false, "神秘人", kBaseTs + 600.001);
        anon.anon = true;
        // An address that would work, with a picture behind it: if the page asked for it, the
        // backend would count the request.
        anon.avatar = backend->pictureUrl(QStringLiteral("anon.png"));
        backend->setPicture(QStringLiteral("anon.png"), pictureBytes(40, 40));
        setMessages({message("g1", "text", "mine", true, QString(), kBaseTs),
                     message("g2", "text", "other", false, QString(), kBaseTs + 300.0), anon});
        // The first row and the one more than five minutes later.
        QCOMPARE(rowsOfType(RoomRow::Type::Separator), (QList<int>{0, 3}));
        // Own rows carry no name and a fixed letter. A peer without a nickname gets a question
        // mark for both.
        QCOMPARE(messageRow(0).name, QString());
        QCOMPARE(messageRow(0).letter, QStringLiteral("我"));
        QCOMPARE(messageRow(1).name, QStringLiteral("?"));
        QCOMPARE(messageRow(1).letter, QStringLiteral("?"));
        QCOMPARE(messageRow(2).letter, QStringLiteral("匿"));
        // The picture could give away who is behind the anonymous name, so the row drops its
        // address and shows the fixed letter.
        QCOMPARE(messageRow(2).avatarUrl, QString());
        QCOMPARE(avatars->pendingDownloads(), 0);
        // Leaves a stray request time to arrive; without the wait the count of zero could simply
        // be too early.
        QTest::qWait(100);
        QCOMPARE(backend->requests().size(), 0);
    }

    void textBubbles()
    {
        const QString longText(1000, QLatin1Char('x'));
        // Longer than the 5000 characters a row keeps, to show where the cut falls.
        const QString huge(6000, QLatin1Char('y'));
        setMessages({message("g1", "text", "看[笑]这个"), message("g2", "text", longText),
                     message("g3", "text", huge, true), message("g4", "text", "<b>bold</b>")});
        QCOMPARE(messageRow(0).content, RoomRow::Content::RichText);
        QVERIFY(messageRow(0).text.contains(QStringLiteral("<img")));

        // The expected size is worked out from the view's own font, so the test holds on machines
        // with other fonts.
        QFont font = page->messageView()->font();
        font.setPixelSize(14);
        const QFontMetrics metrics(font);
        const int advance = metrics.horizontalAdvance(longText);
        // Division rounded up, with 330 pixels of text to a line: an advance of 7000 gives 7329 /
        // 330, which is 22 lines.
        const int lines = (advance + 329) / 330;
        QVERIFY(lines > 1);
        QCOMPARE(messageRow(1).content, RoomRow::Content::Text);
        // Leading lies between lines, hence one less than there are lines; the 18 are the padding
        // above and below. With 22 lines of height 17 and no leading the bubble is 22 * 17 + 18 =
        // 392 high.
        QCOMPARE(messageRow(1).bubbleSize,
                 QSize(360, lines * metrics.height() + (lines - 1) * metrics.leading() + 18));
        // A peer's text is cut for painting; markup stays text.
        QCOMPARE(messageRow(2).text.size(), 5000);
        QCOMPARE(messageRow(3).content, RoomRow::Content::Text);
        QCOMPARE(messageRow(3).text, QStringLiteral("<b>bold</b>"));
    }

    // A short text whose last glyph reaches past its advance is painted on one line, on both
    // sides, in the program's own fonts: the bubble's text area holds it as the painter lays it
    // out (wrapping anywhere).
    void shortTextsStayOnOneLine_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("mine");
        // Nine texts on two sides make 18 rows. The side is part of the row's name, so that names
        // stay distinct.
        for (const bool mine : {false, true}) {
            for (const char *text : {"Plan A", "Hello A", "ok VW", "撤回测试 A", "短 A", "of",
                                     "好的号", "好 😀", "Hello World"})
                QTest::addRow("%s, %s", text, mine ? "own" : "peer")
                    << QString::fromUtf8(text) << mine;
        }
    }
    void shortTextsStayOnOneLine()
    {
        QFETCH(QString, text);
        QFETCH(bool, mine);
        // Comes before the rows are made and before the metrics are taken, so that the bubble and
        // the expectation are measured with the same fonts.
        startup::mapWindowsFonts();
        setMessages({message("s1", "text", text, mine)});
        QFont font = page->messageView()->font();
        font.setPixelSize(14);
        const QFontMetrics metrics(font);
        // The height of one line plus the padding of 18; a wrapped text would already fail here.
        QCOMPARE(messageRow(0).bubbleSize.height(), metrics.height() + 18);
        // The painter's text area: the bubble less its padding (12 px a side, 1 more on the left).
        const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextWrapAnywhere;
        // The area is as high as the unlimited one, so just its width can force a break. A bubble
        // of 85 leaves 60 for the text.
        const QRect area(0, 0, messageRow(0).bubbleSize.width() - 25, 1000);
        const QRect unlimited(0, 0, 1000, 1000);
        // A second line in the narrow area would make its rectangle taller than that of the text
        // laid out with room to spare.
        QCOMPARE(metrics.boundingRect(area, flags, text).height(),
                 metrics.boundingRect(unlimited, flags, text).height());
    }

    void pictures_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("shown");
        QTest::addColumn<QSize>("size");
        QTest::newRow("wide") << "lan_wide.jpg" << true << QSize(240, 120);
        // Smaller than the limit, so it keeps its own size and is not blown up to 240.
        QTest::newRow("small") << "lan_small.jpg" << true << QSize(100, 100);
        QTest::newRow("missing") << "lan_gone.jpg" << false << QSize();
        QTest::newRow("outside the folder") << "OUTSIDE" << false << QSize();
        QTest::newRow("link leading outside") << "lan_link.jpg" << false << QSize();
        QTest::newRow("fifo in the folder") << "lan_fifo.jpg" << false << QSize();
        QTest::newRow("claims a huge size") << "lan_huge.jpg" << false << QSize();
        // The row is checked right after the rebuild, and a remote picture has no file to show by
        // then.
        QTest::newRow("remote, not fetched here") << "http://127.0.0.1:1/x.jpg" << false << QSize();
    }
    void pictures()
    {
        QFETCH(QString, name);
        QFETCH(bool, shown);
        QFETCH(QSize, size);
        const QString folder = room->cacheDir();
        QTemporaryDir outside;
        // The whole set is written for each row, so the refused files lie beside the good ones and
        // just the name under test differs.
        QVERIFY(writeFile(folder + "/lan_wide.jpg", pictureBytes(1000, 500, "JPG")));
        QVERIFY(writeFile(folder + "/lan_small.jpg", pictureBytes(100, 100, "JPG")));
        QVERIFY(writeFile(outside.filePath("o.jpg"), pictureBytes(100, 100, "JPG")));
        // By its name the link lies in the cache folder, and its target is a proper picture. The
        // refusal has to come from where the link leads.
        QVERIFY(QFile::link(outside.filePath("o.jpg"), folder + "/lan_link.jpg"));
        QCOMPARE(::mkfifo(QFile::encodeName(folder + "/lan_fifo.jpg").constData(), 0600), 0);
        // Decoded at four bytes a pixel, 9000 by 9000 would take 324 million bytes, so the size
        // has to be judged before the picture is decoded.
        QVERIFY(writeFile(folder + "/lan_huge.jpg", pngClaiming(9000, 9000)));
        // The path of the outside folder is known just now, so the data carries a marker for it. A
        // web address is used as it is, and other names are looked for in the room's cache folder.
        QString source = name;
        if (name == QLatin1String("OUTSIDE"))
            source = outside.filePath("o.jpg");
        else if (!name.startsWith(QLatin1String("http")))
            source = folder + QLatin1Char('/') + name;
        IntranetMessage m = message("g1", "image", QString());
        m.imageSource = source;
        setMessages({m});
        // A picture that is turned down still has its row, with a note in place of the picture.
        QCOMPARE(messageRow(0).content,
                 shown ? RoomRow::Content::Picture : RoomRow::Content::PictureGone);
        if (shown)
            QCOMPARE(messageRow(0).bubbleSize, size);
    }

    // A picture relayed from the IM team names its remote address: fetched once under the
    // picture limits, then shown.
    void remotePictures()
    {
        backend->setPicture(QStringLiteral("team.jpg"), pictureBytes(1000, 500, "JPG"));
        backend->setPicture(QStringLiteral("claims.png"), pngClaiming(9000, 9000));
        IntranetMessage good = message("g1", "image", QString());
        good.imageSource = backend->pictureUrl(QStringLiteral("team.jpg"));
        IntranetMessage huge = message("g2", "image", QString());
        huge.imageSource = backend->pictureUrl(QStringLiteral("claims.png"));
        setMessages({good, huge});
        // The download has only been started: the event loop has not run since, so the row cannot
        // have its picture yet.
        QCOMPARE(messageRow(0).content, RoomRow::Content::PictureGone);
        // The row changes by itself once the download is in; the test does not rebuild the list
        // for it.
        TRY_COMPARE(messageRow(0).content, RoomRow::Content::Picture);
        QCOMPARE(messageRow(0).bubbleSize, QSize(240, 120));
        TRY_COMPARE(backend->requests().size(), 2);
        // Rebuilding must ask for neither address again, the refused one included, or each change
        // of the list would fetch it anew. The count is still two after the wait.
        setMessages({good, huge});
        QCOMPARE(messageRow(0).content, RoomRow::Content::Picture);
        QCOMPARE(messageRow(1).content, RoomRow::Content::PictureGone);
        QTest::qWait(100);
        QCOMPARE(backend->requests().size(), 2);
    }

    void emptyHints()
    {
        setMessages({});
        // The hint is a row of the model, so an empty room has one row and not none.
        QCOMPARE(page->messageModel()->rowCount(), 1);
        QCOMPARE(page->messageModel()->rowAt(0).text,
                 QStringLiteral("同一 Wi-Fi 下的Nuvarin设备会自动加入这个房间\n"
                                "谁发消息大家都能收到；离开该 Wi-Fi 自动退房"));
        // Without an account the hint asks for the login. The account is set again by the next
        // init().
        nim()->currentUser.accid.clear();
        setMessages({});
        QCOMPARE(page->messageModel()->rowAt(0).text,
                 QStringLiteral("Corva需要登录Nuvarin账号后使用"));
    }

    // ---- Group cards ----

    void groupCards()
    {
        showPage();
        // Sent through the room, which makes the team count as joined. The two cards below are
        // just added to the list, so the page has to be told of them.
        room->sendGroupCard(QStringLiteral("t9"), QStringLiteral("午饭群"), QString());
        IntranetTeamCard theirs;
        theirs.teamId = QStringLiteral("t10");
        theirs.teamName = QStringLiteral("周末爬山");
        theirs.creatorAccid = QStringLiteral("b");
        theirs.creatorNick = QStringLiteral("小波");
        room->recentMessages.append(message("c2", "groupCard", teamCardToJson(theirs)));
        // Text that does not parse as a card: it is shown as the card's name, with the default
        // sender.
        room->recentMessages.append(message("c3", "groupCard", QStringLiteral("not a card")));
        page->onMessagesChanged();

        const QList<int> rows = rowsOfType(RoomRow::Type::Message);
        QCOMPARE(rows.size(), 3);
        // joinButton() takes a model row, not the number of the message, hence the list of rows.
        QPushButton *own = page->joinButton(rows.at(0));
        QVERIFY(own);
        QCOMPARE(own->text(), QStringLiteral("已加入"));
        QVERIFY(!own->isEnabled());
        QCOMPARE(messageRow(0).cardName, QStringLiteral("午饭群"));
        QCOMPARE(messageRow(0).cardFrom, QStringLiteral("来自 小明 · 云信群聊"));

        QPushButton *join = page->joinButton(rows.at(1));
        QVERIFY(join && join->isEnabled());
        QCOMPARE(join->text(), QStringLiteral("加入"));

        QCOMPARE(messageRow(2).cardName, QStringLiteral("not a card"));
        QCOMPARE(messageRow(2).cardFrom, QStringLiteral("来自 Corva · 云信群聊"));
        QPushButton *nothing = page->joinButton(rows.at(2));
        QVERIFY(nothing && nothing->isEnabled());
        QSignalSpy operations(room.get(), &IntranetService::teamOperationMessage);
        // The button can be pressed but has no team to join. After the wait there must still be no
        // outcome, neither success nor failure.
        QTest::mouseClick(nothing, Qt::LeftButton);
        QTest::qWait(50);
        QCOMPARE(operations.size(), 0);
        // Without the IM layer the join fails and says so.
        QTest::mouseClick(join, Qt::LeftButton);
        TRY_COMPARE(operations.size(), 1);
        QCOMPARE(lastToast(page.get()), QStringLiteral("加入失败（-1）"));
        // The row above the first card is a separator, which has no button.
        QVERIFY(page->joinButton(rows.at(0) - 1) == nullptr);
    }

    // The card posted under the anonymous name names no one else: its line says that name.
    void groupCardUnderAnonymity_data()
    {
        QTest::addColumn<bool>("anonymous");
        QTest::newRow("named") << false;
        QTest::newRow("anonymous") << true;
    }
    void groupCardUnderAnonymity()
    {
        QFETCH(bool, anonymous);
        showPage();
        // Has to come before the card is sent: the name on the card is settled at sending.
        room->setAnonymous(anonymous);
        room->sendGroupCard(QStringLiteral("t11"), QStringLiteral("午饭群"), QString());
        const QString poster = anonymous ? room->anonNick : QStringLiteral("小明");
        QCOMPARE(room->recentMessages.last().nick, poster);
        QCOMPARE(messageRow(0).cardFrom, QStringLiteral("来自 %1 · 云信群聊").arg(poster));
        // Comparing two truths covers both rows of the data: the real nickname is in the line
        // exactly when the room is not anonymous.
        QCOMPARE(messageRow(0).cardFrom.contains(QStringLiteral("小明")), !anonymous);
        saveScreenshot(page.get(), anonymous ? QStringLiteral("lanroom_card_anonymous")
                                             : QStringLiteral("lanroom_card_named"));
        room->setAnonymous(false);
    }

    // ---- Avatars against the loopback stand-in ----

    void avatarsAreFetchedOncePerUrl()
    {
        backend->setPicture(QStringLiteral("b.png"), pictureBytes(64, 64));
        const QString url = backend->pictureUrl(QStringLiteral("b.png"));
        IntranetMessage m = message("g1", "text", "hi");
        m.avatar = url;
        // Of the three addresses just the http one may be fetched; the file and ftp ones must
        // cause no request and no trouble for the rows.
        IntranetMessage other = message("g2", "text", "yo");
        other.avatar = QStringLiteral("file:///etc/hostname");
        IntranetMessage ftp = message("g3", "text", "yo");
        ftp.avatar = QStringLiteral("ftp://127.0.0.1/x.png");
        QSignalSpy finished(avatars.get(), &AvatarLoader::downloadFinished);
        setMessages({m, other, ftp});
        QVERIFY(finished.wait(kTryLimitMs));
        // Two more rebuilds, one with the same messages and one with fewer. The picture is already
        // there, so the count stays at one request.
        setMessages({m, other, ftp});
        setMessages({m});
        QTest::qWait(100);
        QCOMPARE(backend->requests().size(), 1);
        QCOMPARE(backend->requests().first().path, FakeBackend::picturePath("b.png"));
        const AvatarLoader::Style style{34, 17, true, false, false};
        QVERIFY(!avatars->picture(url, style).isNull());
    }

    void oversizedAvatarIsDropped()
    {
        // The other limits of this kind stay as they are. The downloader is made anew in init(),
        // so nothing has to be set back.
        LimitedDownloader::Limits small = downloader->limits(LimitedDownloader::Kind::Avatar);
        small.maxBytes = 1024;
        downloader->setLimits(LimitedDownloader::Kind::Avatar, small);
        // BMP is not compressed here: 600 by 600 at three bytes a pixel is over a million bytes,
        // far above the limit of 1024.
        backend->setPicture(QStringLiteral("big.png"), pictureBytes(600, 600, "BMP"));
        const QString url = backend->pictureUrl(QStringLiteral("big.png"));
        IntranetMessage m = message("g1", "text", "hi");
        m.avatar = url;
        QSignalSpy finished(avatars.get(), &AvatarLoader::downloadFinished);
        setMessages({m});
        // The signal comes for a download that was cut off as well, which gives the test a point
        // to wait for. What tells the two apart is the empty picture.
        QVERIFY(finished.wait(kTryLimitMs));
        QVERIFY(avatars->picture(url, {34, 17, true, false, false}).isNull());
    }

    void avatarAfterARebuildLandsNowhere()
    {
        backend->setPicture(QStringLiteral("late.png"), pictureBytes(64, 64));
        IntranetMessage m = message("g1", "text", "hi");
        m.avatar = backend->pictureUrl(QStringLiteral("late.png"));
        QSignalSpy finished(avatars.get(), &AvatarLoader::downloadFinished);
        setMessages({m});
        // The row is gone, then the whole page, while the download is still under way. The event
        // loop first runs in the wait below, so the answer is sure to come after both.
        setMessages({});
        page.reset();
        QVERIFY(finished.wait(kTryLimitMs));
        // The loader outlives the page and has to finish its work without it, with nothing left
        // waiting.
        QCOMPARE(avatars->pendingDownloads(), 0);
    }

    // ---- Members menu ----

    void menuAlone()
    {
        showPage();
        QTest::mouseClick(page->moreButton(), Qt::LeftButton);
        QVERIFY(page->moreMenu()->isVisible());
        QVERIFY(menuLabel(QStringLiteral("在线成员 · 1")));
        QVERIFY(menuLabel(QStringLiteral("我（小明）")));
        // Alone in the room, the user can still switch anonymity. Creating a team and the member
        // list need someone else, so those two are absent.
        QVERIFY(page->moreMenu()->findChild<QPushButton *>("netAnonSwitch"));
        QVERIFY(!page->moreMenu()->findChild<QPushButton *>("netCreateTeam"));
        QVERIFY(!page->moreMenu()->findChild<QListWidget *>("netMemberList"));
        QTest::mouseClick(page->moreButton(), Qt::LeftButton);
        QVERIFY(!page->moreMenu()->isVisible());
    }

    void menuMembersAndRebuilds()
    {
        showPage();
        auto b = lanService(*bus, *clock, QStringLiteral("b"));
        b->start();
        // Each retry ticks both rooms and settles the bus, so that what one sends reaches the
        // other; the last part is the check.
        TRY_VERIFY((room->onTick(), b->onTick(), bus->settle(), room->peerList.size() == 1));
        page->toggleMoreMenu();
        // The heading counts the user, the list below it does not: two in the heading, one item in
        // the list.
        QVERIFY(menuLabel(QStringLiteral("在线成员 · 2")));
        auto *list = page->moreMenu()->findChild<QListWidget *>("netMemberList");
        QVERIFY(list);
        QCOMPARE(list->count(), 1);
        QCOMPARE(list->item(0)->text(), QStringLiteral("b"));
        QVERIFY(page->moreMenu()->findChild<QPushButton *>("netCreateTeam"));

        // Ticks rebuild the open menu: nothing of the earlier content stays.
        for (int i = 0; i < 3; ++i) {
            room->onTick();
            page->rebuildMoreMenu();
        }
        // findChildren() also finds hidden widgets and those still waiting to be deleted, so old
        // content that was merely hidden would show up in these counts.
        QCOMPARE(page->moreMenu()->findChildren<QPushButton *>("netAnonSwitch").size(), 1);
        QCOMPARE(page->moreMenu()->findChildren<QListWidget *>().size(), 1);
        int lines = 0;
        // Labels and lists are frames too, so the shape has to pick out the separating lines.
        for (QFrame *frame : page->moreMenu()->findChildren<QFrame *>())
            lines += frame->frameShape() == QFrame::HLine ? 1 : 0;
        QCOMPARE(lines, 2);
    }

    // A member's name starts where the own row's name starts.
    void menuNamesAlignWithTheOwnRow()
    {
        showPage();
        // The peer bears the very text of the own row. The same first glyph has the same space
        // before its ink, so a difference in the columns can just come from the layout.
        auto b = lanService(*bus, *clock, QStringLiteral("b"), QStringLiteral("我（小明）"));
        b->start();
        TRY_VERIFY((room->onTick(), b->onTick(), bus->settle(), room->peerList.size() == 1));
        page->toggleMoreMenu();
        QLabel *own = menuLabel(QStringLiteral("我（小明）"));
        auto *list = page->moreMenu()->findChild<QListWidget *>("netMemberList");
        QVERIFY(own && list);
        QCOMPARE(list->item(0)->text(), QStringLiteral("我（小明）"));
        const QImage shot = saveScreenshot(page->moreMenu(), QStringLiteral("lanroom_menu_names"));
        // The item's rectangle is relative to the viewport, which is why the viewport and not the
        // list goes into the measurement.
        const QRect item = list->visualItemRect(list->item(0));
        const int ownInk = firstInkColumn(shot, own, own->rect());
        const int memberInk = firstInkColumn(shot, list->viewport(), item);
        // Checked first because -1 on both sides would pass as equal.
        QVERIFY(ownInk >= 0 && memberInk >= 0);
        QCOMPARE(memberInk, ownInk);
    }

    void menuPlacementAtTheRightEdge()
    {
        showPage();
        // The button's lower right corner on the screen, four pixels further down: the height at
        // which the menu opens.
        const QPoint corner = page->moreButton()->mapToGlobal(
            QPoint(page->moreButton()->width(), page->moreButton()->height() + 4));
        // The screen ends before the window does.
        const int screenRight = corner.x() - 20;
        // A rectangle's right() is its left plus width minus one, so the extra pixel of width
        // makes the last column screenRight itself.
        seams.screenArea = [screenRight] { return QRect(0, 0, screenRight + 1, 1000); };
        page->setSeams(seams);
        page->toggleMoreMenu();
        // Where the menu was moved to; the offscreen platform puts a frame around windows.
        const QRect menu = page->moreMenu()->frameGeometry();
        // The menu keeps eight pixels from the screen's edge. With the edge at 680 and a menu 200
        // wide it starts at 680 - 200 - 8 = 472.
        QCOMPARE(menu.x(), screenRight - menu.width() - 8);
        QCOMPARE(menu.y(), corner.y());
    }

    // The button sits at the page's right edge: the menu opens to its left, over the window.
    void menuOpensOverTheWindow()
    {
        showPage();
        page->toggleMoreMenu();
        // The text says where menu and window lie and becomes the failure message; empty means the
        // menu is in place.
        const QString outside = menuOutsideTheWindow();
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
    }

    // Switching anonymity on inside the open menu lengthens its hint by the anonymous name: the
    // menu grows and stands where opening it again would put it, over the window.
    void menuThatGrowsWhileOpenStaysOverTheWindow()
    {
        // Long names make the menu wide enough for the growth to show, and are set before the page
        // is shown and the menu built.
        nim()->currentUser.nickname = QStringLiteral("一个相当长的昵称用来撑宽菜单");
        room->anonNick = QStringLiteral("匿名的长长长长长长长长长长长长长长名字一二三");
        showPage();
        page->toggleMoreMenu();
        const int openedWidth = page->moreMenu()->width();
        // The menu is open during the click and must stay so: its content changes in place,
        // without a second opening that would place it again.
        QTest::mouseClick(page->moreMenu()->findChild<QPushButton *>("netAnonSwitch"),
                          Qt::LeftButton);
        QVERIFY(room->anonymous);
        QVERIFY(page->moreMenu()->isVisible());
        // However the new rows come in, the menu ends wider than it opened.
        TRY_VERIFY(page->moreMenu()->width() > openedWidth);
        const QString outside = menuOutsideTheWindow();
        QVERIFY2(outside.isEmpty(), qPrintable(outside));
        // Kept as a copy, since the next two calls close the menu and open it again.
        const QRect grown = page->moreMenu()->frameGeometry();

        // Opened again, it stands where it stood.
        page->toggleMoreMenu();
        page->toggleMoreMenu();
        const QRect reopened = page->moreMenu()->frameGeometry();
        // The right edge and the top are what the placement holds on to; growth goes to the left
        // and downwards.
        QCOMPARE(grown.right(), reopened.right());
        QCOMPARE(grown.top(), reopened.top());
    }

    void anonymitySwitch()
    {
        showPage();
        page->toggleMoreMenu();
        auto *toggle = page->moreMenu()->findChild<QPushButton *>("netAnonSwitch");
        QCOMPARE(toggle->text(), QStringLiteral("已关"));
        QCOMPARE(page->moreMenu()->findChild<QLabel *>("netAnonHint")->text(),
                 QStringLiteral("开启后发送的消息用随机匿名昵称展示"));
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(room->anonymous);
        QVERIFY(!room->anonNick.isEmpty());
        QVERIFY(page->moreMenu()->isVisible());
        // The click makes the menu build its content anew, so the switch and the hint are looked
        // up again and the old pointer is not used.
        toggle = page->moreMenu()->findChild<QPushButton *>("netAnonSwitch");
        QCOMPARE(toggle->text(), QStringLiteral("已开"));
        QCOMPARE(page->moreMenu()->findChild<QLabel *>("netAnonHint")->text(),
                 QStringLiteral("对方将看到你的匿名昵称：") + room->anonNick);
        QTest::mouseClick(toggle, Qt::LeftButton);
        QVERIFY(!room->anonymous);
        QCOMPARE(page->moreMenu()->findChild<QPushButton *>("netAnonSwitch")->text(),
                 QStringLiteral("已关"));
    }

    void createTeamDialog_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("toast");
        // The blanks stay in the field as typed; the name is refused after the dialog, with a
        // toast.
        QTest::newRow("blank") << "   " << "   " << "群名称不能为空";
        // Without the IM layer the creation fails.
        QTest::newRow("31 typed") << QString(31, QLatin1Char('a')) << QString(30, QLatin1Char('a'))
                                  << "创建群聊失败";
    }
    // Where the desktop's style hangs stock icons on dialog buttons, the dialog's buttons carry
    // their text alone, as every other box's do.
    void createTeamDialog()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        QFETCH(QString, toast);
        QString seen;
        QStringList iconed;
        int buttons = 0;
        // Stands in for the dialog's own event loop: it looks at the buttons, types the name and
        // answers as if the dialog had been accepted. The results go to variables outside, as the
        // dialog is the page's and may be gone after the call.
        seams.runDialog = [&](QDialog &dialog) {
            dialog.show();
            for (QPushButton *button : dialog.findChildren<QPushButton *>()) {
                ++buttons;
                if (!button->icon().isNull())
                    iconed << button->text();
            }
            auto *name = dialog.findChild<QLineEdit *>("netTeamName");
            QTest::keyClicks(name, typed);
            seen = name->text();
            dialog.hide();
            return int(QDialog::Accepted);
        };
        page->setSeams(seams);
        showPage();
        // Setting a style deletes the one before it, so its name is kept and the style made again
        // from that.
        const QString styleName = QApplication::style()->name();
        QApplication::setStyle(new IconsOnButtons);
        // Returns after the hook above has run, so the style can be put back right away and the
        // results are ready to compare.
        page->onCreateTeamClicked();
        QApplication::setStyle(styleName);
        QCOMPARE(buttons, 2);
        QCOMPARE(iconed, QStringList());
        QCOMPARE(seen, kept);
        QCOMPARE(lastToast(page.get()), toast);
        // Neither a refused nor a failed creation may leave a card in the room.
        QVERIFY(room->recentMessages.isEmpty());
    }

    // ---- Screenshot ----

    void screenshot()
    {
        // One hour after the first message, in milliseconds. The room's clock and the program's
        // are set to the same moment, so that the times in the picture are the same on each run.
        clock->nowMs = qint64(kBaseTs * 1000) + 3600000;
        clock::setNow(QDateTime::fromMSecsSinceEpoch(clock->nowMs));
        page->resize(720, 1180);
        showPage();
        const QString folder = room->cacheDir();
        QImage photo(600, 400, QImage::Format_RGB32);
        // A gradient, so that scaling and cropping can be seen in the screenshot: red runs from 40
        // to 159 across, green from 90 to 169 down.
        for (int y = 0; y < photo.height(); ++y) {
            for (int x = 0; x < photo.width(); ++x)
                photo.setPixel(x, y, qRgb(40 + x / 5, 90 + y / 5, 160));
        }
        QVERIFY(photo.save(folder + "/lan_photo.jpg"));
        IntranetMessage picture = message("s3", "image", QString(), false, "小波", kBaseTs + 60);
        picture.imageSource = folder + "/lan_photo.jpg";
        IntranetTeamCard card;
        card.teamId = QStringLiteral("t9");
        card.teamName = QStringLiteral("周末爬山小分队");
        card.creatorNick = QStringLiteral("小明");
        IntranetMessage own = message("s5", "groupCard", teamCardToJson(card), true, "小明",
                                      kBaseTs + 200);
        // Gives the own card the look of a team already joined, as the card is put in the list and
        // not sent.
        IntranetService::markTeamJoined(card.teamId);
        QImage face(64, 64, QImage::Format_RGB32);
        face.fill(QColor(232, 140, 60));
        QByteArray faceBytes;
        QBuffer faceBuffer(&faceBytes);
        faceBuffer.open(QIODevice::WriteOnly);
        face.save(&faceBuffer, "PNG");
        backend->setPicture(QStringLiteral("face.png"), faceBytes);
        IntranetMessage first =
            message("s1", "text", "大家好，今天中午一起吃饭吗？", false, "小波", kBaseTs);
        first.avatar = backend->pictureUrl(QStringLiteral("face.png"));
        picture.avatar = first.avatar;
        IntranetMessage later = message("s6", "text", "出发了吗", false, "阿青", kBaseTs + 900);
        // Created before the messages are set, because the download starts with them. Two messages
        // share the address.
        QSignalSpy avatarCame(avatars.get(), &AvatarLoader::downloadFinished);
        // Just the last message follows its predecessor by more than five minutes, 700 seconds, so
        // the picture has two separators: at the top and above that message.
        setMessages({first,
                     message("s2", "text", "好啊[笑]", true, "小明", kBaseTs + 30), picture,
                     message("s4", "text", "我也去", false, "阿青", kBaseTs + 100), own, later});
        QVERIFY(avatarCame.wait(kTryLimitMs));
        // A member in the menu.
        auto b = lanService(*bus, *clock, QStringLiteral("b"), QStringLiteral("小波"));
        b->start();
        TRY_VERIFY((room->onTick(), b->onTick(), bus->settle(), room->peerList.size() == 1));
        QTest::mouseClick(page->emojiButton(), Qt::LeftButton);
        settlePosted();
        // Scrolled after the panel is open and the posted work is done, so that the end of the
        // list is in view when the picture is taken.
        page->messageView()->scrollToBottom();
        QApplication::processEvents();
        const QImage shot = saveScreenshot(page.get(), QStringLiteral("lanroom_page"));
        QVERIFY(!shot.isNull());

        QListView *view = page->messageView();
        // Finds the colour at a point in a row's bubble: the delegate's layout, asked with the
        // row's width and the view's font, gives the bubble within the row, and the row's place in
        // the view is added. dx counts from the bubble's left edge, dy from half its height.
        auto bubbleAt = [&](int row, int dx, int dy) {
            const QRect rect = view->visualRect(page->messageModel()->index(row));
            const RoomMessageDelegate::Layout layout = page->messageDelegate()->layoutOf(
                page->messageModel()->rowAt(row), rect.width(), view->font());
            return colorAt(shot, page.get(), view->viewport(), rect.x() + layout.bubble.x() + dx,
                           rect.y() + layout.bubble.y() + layout.bubble.height() / 2 + dy);
        };
        const QList<int> rows = rowsOfType(RoomRow::Type::Message);
        QCOMPARE(colorAt(shot, page.get(), page.get(), 3, 100).name(), QStringLiteral("#13151b"));
        // Inside the bubbles' left padding, half-way down.
        QCOMPARE(bubbleAt(rows.at(0), 6, 0).name(), QStringLiteral("#1a1d26"));
        // Message 0 is a peer's text, 1 an own text and 4 a group card, each with its own bubble
        // colour. Six pixels in is still padding, so no glyph is hit.
        QCOMPARE(bubbleAt(rows.at(1), 6, 0).name(), QStringLiteral("#4d7cff"));
        QCOMPARE(bubbleAt(rows.at(4), 6, 0).name(), QStringLiteral("#2a3350"));
        auto *pill = page->findChild<QWidget *>("netTitlePill");
        QCOMPARE(colorAt(shot, page.get(), pill, 10, pill->height() / 2).name(),
                 QStringLiteral("#1a1d24"));
        QCOMPARE(colorAt(shot, page.get(), page->sendButton(), 21, 10).name(),
                 QStringLiteral("#4d7cff"));

        page->toggleMoreMenu();
        QVERIFY(!saveScreenshot(page->moreMenu(), QStringLiteral("lanroom_menu")).isNull());
        // The program's clock is shared by the whole process and would stay at the fixed time for
        // the tests after this one.
        clock::reset();
    }
};

NUVARIN_TEST_MAIN(TestRoomPage)
#include "tst_roompage.moc"
