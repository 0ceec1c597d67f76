// The side lists as a person sees them: the conversation rows follow diffById's steps with the
// view keeping selection and scroll, the placeholder colour follows the row's place, previews
// are cut to the width drawn, every notice can be read, and the design's colours and sizes.
#include "app/NimService.h"
#include "app/Startup.h"
#include "chatview/EmojiTable.h"
#include "core/Palette.h"
#include "mainwindow/ContactListDelegate.h"
#include "mainwindow/ContactsPane.h"
#include "mainwindow/ConversationListDelegate.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/PaneWidgets.h"
#include "mainwindow/RowPainter.h"
#include "mainwindow/SearchResultDelegate.h"
#include "mainwindow/SearchResultModel.h"
#include "support/ListRows.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

using namespace testsupport;

namespace {

using Model = ConversationListModel;

// The panes built below read the same singleton, so a test sets its data by assigning
// conversationList or friendList here and then reloading the pane. What one test leaves in those
// lists would reach the next, which is why cleanup() empties them.
NimService *service()
{
    return NimService::instance();
}

// Rows from "id" or "id:text" words; the text stands for the preview.
QList<convrules::Row> rows(const QString &words)
{
    QList<convrules::Row> list;
    // Empty parts are skipped, so an empty string gives an empty list and a leading or double
    // space adds no nameless row.
    for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        convrules::Row row;
        // The id ends at the first colon and the preview is all that follows it: "e:new" gives id
        // "e" and preview "new", while a plain "a" gives an empty preview.
        row.info.conversationId = word.section(QLatin1Char(':'), 0, 0);
        row.name = row.info.conversationId;
        row.preview = word.section(QLatin1Char(':'), 1);
        list.append(row);
    }
    return list;
}

QStringList idsOf(const QList<convrules::Row> &list)
{
    QStringList ids;
    for (const convrules::Row &row : list)
        ids << row.info.conversationId;
    return ids;
}

// What the rules' steps make of the shown list, applied by hand.
QStringList appliedByHand(const QList<convrules::Row> &shown, const QList<convrules::Row> &wanted)
{
    // Each step's positions refer to the list as the steps before it left it, so they must be
    // applied one after another, in the order given. An inserted row is looked up in the wanted
    // list by the step's target, because the shown list does not have it yet.
    QStringList list = idsOf(shown);
    for (const convrules::Edit &edit : convrules::diffById(shown, wanted)) {
        switch (edit.kind) {
        case convrules::Edit::Remove:
            list.removeAt(edit.at);
            break;
        case convrules::Edit::Insert:
            list.insert(edit.at, wanted.at(edit.target).info.conversationId);
            break;
        case convrules::Edit::Move:
            list.move(edit.from, edit.at);
            break;
        // An update changes what a row shows but neither its id nor its place, so a list of ids
        // stays as it is.
        case convrules::Edit::Update:
            break;
        }
    }
    return list;
}

// The age decides the order: a smaller minutesAgo is a newer conversation. Times count back from
// the current moment, so two calls with different ages differ by about whole minutes and their
// order does not depend on how fast the test runs.
ConversationInfo conversation(const QString &id, int minutesAgo, const QString &last,
                              bool pinned = false, int unread = 0)
{
    ConversationInfo info;
    info.conversationId = id;
    info.name = id;
    info.lastMessage = last;
    info.time = QDateTime::currentDateTime().addSecs(-60 * minutesAgo);
    info.isStickTop = pinned;
    info.unreadCount = unread;
    return info;
}

FriendInfo friendOf(const QString &accid, const QString &name, bool online)
{
    FriendInfo info;
    info.accid = accid;
    info.name = name;
    info.isOnline = online;
    info.isRegistered = true;
    return info;
}

// How many pixels of the area are the text colour or close to it.
int pixelsNear(const QImage &shot, const QWidget *root, const QWidget *widget, const QRect &area,
               const QColor &colour)
{
    int count = 0;
    // The bounds are inclusive because QRect's bottom() and right() are the last row and column
    // inside the rectangle, not the ones after it.
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            const QColor seen = colorAt(shot, root, widget, x, y);
            // The three channel differences are added up and must stay below 40, which lets
            // slightly blended glyph edges count too. Against a grey of 100, a pixel of 110 in
            // each channel differs by 30 and counts; one of 115 differs by 45 and does not.
            if (qAbs(seen.red() - colour.red()) + qAbs(seen.green() - colour.green()) +
                    qAbs(seen.blue() - colour.blue()) <
                40)
                ++count;
        }
    }
    return count;
}

// A plain list of conversations kept in the rules' order, beside which the model's rows are
// checked: every time is its own, so the order is one.
class ReferenceRows
{
public:
    // The first conversation gets minute -1, the next -2 and so on, so the list is built newest
    // first and needs no sorting. With a count of 3 the times are -1, -2 and -3, which leaves -4
    // as the next oldest and 0 as the next newest.
    explicit ReferenceRows(int count)
    {
        for (int i = 0; i < count; ++i)
            m_list.append(entry(QStringLiteral("r%1").arg(i), m_oldest--));
    }
    int size() const { return int(m_list.size()); }
    const ConversationInfo &at(int place) const { return m_list.at(place); }
    QStringList ids() const
    {
        QStringList ids;
        for (const ConversationInfo &info : m_list)
            ids << info.conversationId;
        return ids;
    }
    int unreadTotal() const { return convrules::unreadTotal(m_list); }
    QList<convrules::Row> rows() const
    {
        QList<convrules::Row> rows;
        for (const ConversationInfo &info : m_list)
            rows << rowOf(info);
        return rows;
    }
    // The conversation at `place` gets a message, or goes below every other, or is pinned or
    // unpinned; its row as the pane would hand it over.
    convrules::Row message(int place)
    {
        // The reference points into m_list and is good only until settle() takes the entry out, so
        // both changes are made through it first and it is not used afterwards.
        ConversationInfo &info = m_list[place];
        info.time = minute(m_newest++);
        ++info.unreadCount;
        return settle(place);
    }
    // The new time is older than any handed out so far, so the conversation drops to the bottom of
    // its group: a pinned one still stays above those that are not pinned.
    convrules::Row sink(int place)
    {
        m_list[place].time = minute(m_oldest--);
        return settle(place);
    }
    // The time is left alone, so the conversation lands among its new neighbours by the time it
    // already had. Calling this twice for the same conversation brings it back to where it was, if
    // nothing else changed between.
    convrules::Row pin(int place)
    {
        m_list[place].isStickTop = !m_list[place].isStickTop;
        return settle(place);
    }
    // The entry is first put at the end, which may break the order for a moment; settle() takes it
    // straight out again and inserts it where its time belongs.
    convrules::Row add()
    {
        const ConversationInfo info = entry(QStringLiteral("n%1").arg(++m_added), m_newest++);
        m_list.append(info);
        return settle(int(m_list.size()) - 1);
    }
    // Gives back the id that left, which is what the model's updateRows() takes in its second
    // list. The place must exist, so callers may not use this on an empty list.
    QString remove(int place) { return m_list.takeAt(place).conversationId; }
    // What a full reload finds: every third conversation got a message, every fifth left, and
    // two are new.
    void changeMany()
    {
        // Runs from the bottom up so that a removal does not shift the places still to be visited.
        // With ten conversations, places 9 and 4 leave and 6, 3 and 0 get new times; 9 would also
        // divide by three, but the removal is tested first. As the walk ends at the top, place 0
        // gets the newest of these times.
        for (int i = int(m_list.size()) - 1; i >= 0; --i) {
            if (i % 5 == 4)
                m_list.removeAt(i);
            else if (i % 3 == 0)
                m_list[i].time = minute(m_newest++);
        }
        // One new conversation is newer than all the others and one older, so a reload adds rows
        // at both ends of the times. An empty list therefore comes out with two rows.
        m_list.append(entry(QStringLiteral("n%1").arg(++m_added), m_newest++));
        m_list.append(entry(QStringLiteral("n%1").arg(++m_added), m_oldest--));
        // Many times changed at once, so the whole list is sorted instead of settling entries one
        // by one. std::sort does not keep equal entries in their old order, which does no harm
        // here because no two times are equal.
        std::sort(m_list.begin(), m_list.end(), convrules::comesBefore);
    }
    void reverseTimes()
    {
        for (ConversationInfo &info : m_list)
            info.time = minute(m_oldest--);
        std::sort(m_list.begin(), m_list.end(), convrules::comesBefore);
    }

private:
    // Counts minutes from a fixed 8:00 start and takes negative numbers too: minute(2) is 8:02 and
    // minute(-1) is 7:59. Being independent of the clock, the same steps give the same times in
    // each run.
    static QDateTime minute(int n)
    {
        return QDateTime(QDate(2026, 3, 1), QTime(8, 0)).addSecs(60 * n);
    }
    static ConversationInfo entry(const QString &id, int time)
    {
        ConversationInfo info;
        info.conversationId = id;
        info.name = id;
        info.time = minute(time);
        return info;
    }
    // Makes a row straight from the conversation, with the id as its name and the badge from the
    // rules' own text. The preview is left empty, since the tests using this list compare order,
    // times, pins and unread totals.
    static convrules::Row rowOf(const ConversationInfo &info)
    {
        convrules::Row row;
        row.info = info;
        row.name = info.conversationId;
        row.badge = convrules::badgeText(info.unreadCount);
        return row;
    }
    // Puts one changed entry back in order. It is taken out first, because the binary search needs
    // the remaining list to be sorted. lower_bound gives the first place whose entry does not come
    // before it: with times 5 4 3 and a fourth entry raised from 2 to 6, that is place 0. At most
    // one entry may be out of order when this is called.
    convrules::Row settle(int place)
    {
        const ConversationInfo info = m_list.takeAt(place);
        m_list.insert(
            std::lower_bound(m_list.cbegin(), m_list.cend(), info, convrules::comesBefore) -
                m_list.cbegin(),
            info);
        return rowOf(info);
    }

    QList<ConversationInfo> m_list;
    // The next time to hand out at the new end; it counts up while m_oldest counts down. Each
    // value is used once, so no two conversations share a time and the expected order has no ties.
    int m_newest = 0;
    int m_oldest = -1;
    // Numbers the added ids "n1", "n2" and so on. The number is never reused, even after a
    // conversation left, and the first ones are called "r0" onwards, so ids stay unique.
    int m_added = 0;
};

// Where a painted line of "xxxx" and a coded emoji after it puts the emoji: its top from the
// baseline of the x's, in pixels. The emoji (a yellow face) is what is drawn in colour right of
// `from` (the avatars lie left of it); the x's are what differs from the background between
// `from` and the emoji, on the emoji's rows. Null when either is missing.
std::optional<int> emojiTopFromBaseline(const QImage &shot, int from)
{
    // The box starts inside out, with left and top at the far edges, so that the first coloured
    // pixel sets them. A bottom still at -1 afterwards means that no such pixel was seen.
    int left = shot.width(), top = shot.height(), bottom = -1;
    for (int y = 0; y < shot.height(); ++y) {
        for (int x = from; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            // Strong saturation with some brightness tells the emoji from the text: white, grey
            // and black glyph pixels have little or no saturation, and very dark pixels are left
            // out by the value test.
            if (c.hsvSaturation() > 150 && c.value() > 100) {
                left = std::min(left, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
        }
    }
    if (bottom < 0)
        return std::nullopt;
    int baseline = -1;
    for (int y = top; y <= bottom; ++y) {
        // The background is read on each row from the column just left of `from`, so the same code
        // works for the dark rows and the white bubble picture. It needs `from` to be at least 1
        // and that column to be free of ink.
        const QColor background = shot.pixelColor(from - 1, y);
        // The picture's outline, in no colour, may reach a pixel or two left of its colours.
        for (int x = from; x < left - 3; ++x) {
            const QColor c = shot.pixelColor(x, y);
            // The scan goes downwards and overwrites the result, so it ends one pixel below the
            // lowest row with ink. That is the baseline, as long as the text has no letters
            // reaching below it.
            if (qAbs(c.lightness() - background.lightness()) > 60)
                baseline = y + 1;
        }
    }
    if (baseline < 0)
        return std::nullopt;
    // Negative when the emoji starts above the baseline. With its top on row 20 and the lowest ink
    // of the x's on row 33, the baseline is 34 and the result is -14.
    return top - baseline;
}

// The same line as the bubble lays it out: the text in `font`, the emoji `size` pixels square.
std::optional<int> bubbleEmojiTop(const QString &text, const QFont &font, int size)
{
    QTextDocument document;
    // QTextDocument has a margin of its own by default; without it the text starts exactly where
    // the painter is moved to.
    document.setDocumentMargin(0);
    document.setDefaultFont(font);
    for (const QString &path : emojiPathsIn(text)) {
        const QImage picture =
            QImage(path).scaled(size, size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        // The picture is stored under its file URL, already scaled to the wanted size, before the
        // HTML is set, so the document has it at hand when it lays out an image with that address.
        document.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("file:///") + path),
                             picture);
    }
    document.setHtml(emojiTextToHtml(text, size));
    document.setTextWidth(400);
    QImage shot(400, 60, QImage::Format_ARGB32_Premultiplied);
    shot.fill(Qt::white);
    {
        QPainter painter(&shot);
        // Leaves 20 blank pixels on the left, so the scan can begin at column 10 and take column 9
        // as background without meeting a glyph.
        painter.translate(20, 10);
        document.drawContents(&painter);
    }
    // The inner block has ended by now, and with it the painter, so the drawing on the image is
    // finished before its pixels are read.
    return emojiTopFromBaseline(shot, 10);
}

} // namespace

// Two kinds of tests share this class. Some drive a ConversationListModel directly and compare it
// with expected ids or with ReferenceRows; the others build a real pane in a shown host window,
// fed from the service, and check its rows, its geometry and the pixels of a screenshot.
class TestListModels : public QObject
{
    Q_OBJECT

    // Stands in for the window's list column, whose background shows through the rows.
    std::unique_ptr<QWidget> host;

    QWidget *newHost(int height)
    {
        // Assigning a new host destroys the one before it along with the widgets inside, so
        // pointers to an earlier pane or view must not be used after this call.
        host = std::make_unique<QWidget>();
        // The style sheet picks the host by this name, so the background goes to this one widget
        // and is not passed on to the pane's own widgets, as a plain QWidget rule would do.
        host->setObjectName(QStringLiteral("paneHost"));
        host->setAttribute(Qt::WA_StyledBackground);
        host->setStyleSheet(palette::sheet("QWidget#paneHost { background: $pane; }"));
        host->resize(300, height);
        return host.get();
    }
    bool showHost()
    {
        host->show();
        // Geometry and screenshots mean something once the window is laid out and on screen. False
        // means that it was not exposed in time; the pane builders then return null.
        return QTest::qWaitForWindowExposed(host.get());
    }
    // Puts the data into the service, shows the pane and reloads it, in that order, so the rows
    // are filled while the view has its real size. Adding the pane to the host's column makes the
    // host its owner, so callers never delete it. The result is null when the window did not
    // appear, and callers check that first.
    ConversationListPane *conversationPane(const QList<ConversationInfo> &list, int height = 500)
    {
        service()->conversationList = list;
        auto *pane = new ConversationListPane(service()->conversations(), service()->contacts());
        panes::column(newHost(height))->addWidget(pane);
        if (!showHost())
            return nullptr;
        pane->reload();
        return pane;
    }
    // The same steps as conversationPane(), with a taller host so that headers, friends and a
    // notice row are in view together. An empty list is allowed and shows the loading notice.
    ContactsPane *contactsPane(const QList<FriendInfo> &friends)
    {
        service()->friendList = friends;
        auto *pane = new ContactsPane(service()->contacts());
        panes::column(newHost(700))->addWidget(pane);
        if (!showHost())
            return nullptr;
        pane->reload();
        return pane;
    }
    static QListView *viewOf(QWidget *pane, const char *name)
    {
        // Null when the pane has no list view of that object name, so a renamed view shows up as a
        // null pointer in the tests that call this.
        return pane->findChild<QListView *>(QLatin1String(name));
    }
    // Asks the delegate itself where it puts the parts of a row, so the checks follow its layout
    // instead of repeating its numbers. The view must have a ConversationListDelegate, as the cast
    // is not checked.
    ConversationListDelegate::Geometry geometryOf(QListView *view, int row) const
    {
        auto *delegate = qobject_cast<ConversationListDelegate *>(view->itemDelegate());
        return delegate->geometry(rowOption(view, row), rowIndex(view, row));
    }

private slots:
    // Qt Test runs this once before the first test, so the font mapping is in place before any row
    // is measured or painted.
    void initTestCase() { startup::mapWindowsFonts(); }
    void cleanup()
    {
        // Qt Test calls cleanup() after each data row as well, and after a failed one. The host
        // goes first, so no pane is left showing the lists while they are emptied.
        host.reset();
        service()->conversationList.clear();
        service()->friendList.clear();
    }

    // The pane's rows take diffById's steps; the view keeps the selected conversation (none when
    // it left the list) and the scroll position.
    void stepsKeepOrderSelectionAndScroll_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("wanted");
        QTest::addColumn<QString>("selected");
        // Here e changes both its text and its place, from 4 to 0, while the selected c is pushed
        // from 2 to 3. The selection has to follow the conversation and not the row number.
        QTest::newRow("oldest to the top") << "a b c d e"
                                           << "e:new a b c d"
                                           << "c";
        QTest::newRow("top row down") << "a b c d"
                                      << "b c a d"
                                      << "a";
        QTest::newRow("new on top") << "a b c"
                                    << "n a b c"
                                    << "b";
        // The selected conversation leaves the list, so no row may be selected afterwards; the
        // selection must not slip to the c that takes its place.
        QTest::newRow("selected one removed") << "a b c"
                                              << "a c"
                                              << "b";
        QTest::newRow("removals and a change") << "a b c d"
                                               << "b:x d"
                                               << "d";
        QTest::newRow("reversed") << "a b c d e"
                                  << "e d c b a"
                                  << "b";
        QTest::newRow("swap with removal and insert") << "a b c"
                                                      << "c n a"
                                                      << "a";
        // Starts from the empty list, with nothing selected and nothing to scroll, so this case
        // checks how the first rows replace the notice row.
        QTest::newRow("first list") << ""
                                    << "a b c"
                                    << "";
    }
    void stepsKeepOrderSelectionAndScroll()
    {
        QFETCH(QString, shown);
        QFETCH(QString, wanted);
        QFETCH(QString, selected);
        // Twenty rows under the ones the case moves, so the list can scroll.
        QString filler;
        // Each piece begins with a space so that it can be joined straight to the case's words.
        // The number is padded to two digits, giving z00 to z19.
        for (int i = 0; i < 20; ++i)
            filler += QStringLiteral(" z%1").arg(i, 2, 10, QLatin1Char('0'));
        // Newest first: the words' order is the list's.
        const auto listed = [](const QString &words) {
            QList<ConversationInfo> list;
            for (const convrules::Row &row : rows(words)) {
                // The list's size so far serves as the age in minutes: the first word is 0 minutes
                // old, the second 1, and so on. A word without text gets a fixed preview, which
                // the check further down expects again.
                list << conversation(row.info.conversationId, int(list.size()),
                                     row.preview.isEmpty() ? QStringLiteral("你好") : row.preview);
            }
            return list;
        };
        ConversationListPane *pane =
            conversationPane(listed(shown.isEmpty() ? QString() : shown + filler), 300);
        QVERIFY(pane);
        QListView *view = viewOf(pane, "conversationList");
        auto *model = qobject_cast<Model *>(view->model());
        if (!selected.isEmpty())
            QVERIFY(pane->selectConversation(selected));
        // Lets the view finish what the selection set off, such as scrolling to the row, before
        // the scroll position is set; otherwise it could be changed after that.
        QCoreApplication::processEvents();
        QScrollBar *bar = view->verticalScrollBar();
        // A position other than 0 is needed to notice a view that jumps back to the top on reload.
        // The empty list has nothing to scroll, so there it stays 0.
        const int scroll = shown.isEmpty() ? 0 : 2;
        bar->setValue(scroll);
        const QList<convrules::Row> before = model->rows();

        service()->conversationList = listed(wanted + filler);
        pane->reload();
        QCoreApplication::processEvents();
        const QList<convrules::Row> after = model->rows();
        QCOMPARE(shownConversationIds(view), idsOf(rows(wanted + filler)));
        // The line above checks what the view shows; this one checks that the rules' steps, taken
        // alone from the old rows, also lead to the new order.
        QCOMPARE(idsOf(after), appliedByHand(before, after));
        for (int i = 0; i < after.size(); ++i) {
            const QString text = rows(wanted + filler).at(i).preview;
            QCOMPARE(rowData(view, i, Model::PreviewRole).toString(),
                     text.isEmpty() ? QStringLiteral("你好") : text);
        }
        QStringList selectedIds;
        for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
            selectedIds << index.data(Model::IdRole).toString();
        // A selection survives if there was one and its conversation is still listed. For "a b c"
        // to "a c" with b selected this is false, and both the view's selection and the pane's
        // current id must then be empty.
        const bool kept = !selected.isEmpty() && idsOf(after).contains(selected);
        QCOMPARE(selectedIds, kept ? QStringList{selected} : QStringList());
        QCOMPARE(pane->currentConversationId(), kept ? selected : QString());
        QCOMPARE(bar->value(), scroll);
    }

    // Changed conversations alone: each row goes to its place by its sort key, ahead of rows of
    // the same key; the others are not touched.
    void changedRowsTakeTheirPlace_data()
    {
        QTest::addColumn<QString>("shown");   // id:time, "!" after the id for pinned
        QTest::addColumn<QString>("changed"); // id:time[:preview]
        QTest::addColumn<QString>("gone");
        QTest::addColumn<QString>("expected");
        QTest::newRow("oldest to the top") << "a:50 b:40 c:30 d:20"
                                           << "d:60"
                                           << ""
                                           << "d a b c";
        QTest::newRow("top row down") << "a:50 b:40 c:30 d:20"
                                      << "a:10"
                                      << ""
                                      << "b c d a";
        // The pinned p has the oldest time of the three, 5, and still stays above b, whose new
        // time of 60 is the newest. Being pinned counts before time.
        QTest::newRow("pinned stay above") << "p!:5 a:50 b:40"
                                           << "b:60"
                                           << ""
                                           << "p b a";
        QTest::newRow("new text in place") << "a:50 b:40 c:30"
                                           << "b:40:新"
                                           << ""
                                           << "a b c";
        QTest::newRow("new conversation") << "a:50 b:40 c:30"
                                          << "n:45"
                                          << ""
                                          << "a n b c";
        // d gets the time that b and c already have and must land ahead of both. This settles the
        // one case that the sort key leaves open.
        QTest::newRow("ahead of equal times") << "a:50 b:40 c:40 d:20"
                                              << "d:40"
                                              << ""
                                              << "a d b c";
        QTest::newRow("one leaves") << "a:50 b:40 c:30"
                                    << ""
                                    << "b"
                                    << "a c";
        // Both changes go in with one call. The times become c 60, b 40, d 20 and a 5, which gives
        // the order "c b d a".
        QTest::newRow("two at once") << "a:50 b:40 c:30 d:20"
                                     << "c:60 a:5"
                                     << ""
                                     << "c b d a";
    }
    void changedRowsTakeTheirPlace()
    {
        QFETCH(QString, shown);
        QFETCH(QString, changed);
        QFETCH(QString, gone);
        QFETCH(QString, expected);
        const QDateTime base(QDate(2026, 3, 1), QTime(8, 0));
        const auto made = [&base](const QString &words) {
            QList<convrules::Row> list;
            for (const QString &word : words.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
                const QStringList parts = word.split(QLatin1Char(':'));
                convrules::Row row;
                QString id = parts.at(0);
                // "p!:5" is split into "p!" and "5"; the mark is read and then removed, so the id
                // is "p". Each word needs a time, because the second part is read without a check,
                // while the preview may be left out.
                row.info.isStickTop = id.endsWith(QLatin1Char('!'));
                id.remove(QLatin1Char('!'));
                row.info.conversationId = id;
                row.name = id;
                row.info.time = base.addSecs(parts.at(1).toInt() * 60);
                row.preview = parts.value(2, QStringLiteral("旧"));
                list.append(row);
            }
            return list;
        };
        Model model;
        model.setRows(made(shown));
        // A selection or current row holds persistent indexes: each must stay on its conversation.
        QHash<QString, QPersistentModelIndex> held;
        for (int row = 0; row < model.rowCount(); ++row)
            held.insert(model.rows().at(row).info.conversationId, model.index(row));
        // The spies are connected after the first setRows(), so they count just what the update
        // itself sends.
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy layout(&model, &QAbstractItemModel::layoutChanged);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.updateRows(made(changed), gone.split(QLatin1Char(' '), Qt::SkipEmptyParts));
        QCOMPARE(idsOf(model.rows()), expected.split(QLatin1Char(' ')));
        // Rows of one height change place without a new layout of the view.
        QCOMPARE(int(moved.size() + layout.size() + reset.size()), 0);
        for (auto it = held.cbegin(); it != held.cend(); ++it) {
            // An index taken before the update must still lead to the same conversation, wherever
            // it went. The index of one that left must have become invalid, not point to the row
            // that moved up.
            if (expected.split(QLatin1Char(' ')).contains(it.key()))
                QCOMPARE(it.value().data(Model::IdRole).toString(), it.key());
            else
                QVERIFY(!it.value().isValid());
        }
        for (const convrules::Row &row : made(changed))
            QCOMPARE(model.rows().at(model.rowOf(row.info.conversationId)).preview, row.preview);
        // Looking an id up must agree with the shown order for the rows that were pushed aside
        // too, not just for the changed ones.
        for (const QString &id : expected.split(QLatin1Char(' ')))
            QCOMPARE(model.rowOf(id), int(expected.split(QLatin1Char(' ')).indexOf(id)));
    }

    // The model's running unread total stays the rules' sum of its rows through every kind of
    // change: new, moved, muted, read and gone rows, a whole new list and the empty list.
    void unreadTotalFollowsTheRows()
    {
        const QDateTime base(QDate(2026, 3, 1), QTime(8, 0));
        const auto row = [&base](const QString &id, int minute, int unread, bool muted = false) {
            convrules::Row r;
            r.info.conversationId = id;
            r.name = id;
            r.info.time = base.addSecs(minute * 60);
            r.info.unreadCount = unread;
            r.info.isMuted = muted;
            r.badge = QString::number(unread);
            return r;
        };
        // Works the total out afresh from the model's rows, to hold against the one it keeps
        // running.
        const auto sumOf = [](const Model &model) {
            QList<ConversationInfo> infos;
            for (const convrules::Row &r : model.rows())
                infos << r.info;
            return convrules::unreadTotal(infos);
        };
        Model model;
        model.setRows({row("a", 50, 3), row("b", 40, 4, true), row("c", 30, 5)});
        // a has 3 and c has 5, which makes 8; b's 4 are muted and do not count.
        QCOMPARE(model.unreadTotal(), 8);
        model.updateRows({row("c", 60, 6), row("d", 10, 2)}, {});
        // c goes from 5 to 6 and the new d brings 2, so the total is 3 + 6 + 2 = 11. A changed row
        // must first give back its old count, or c would be counted twice.
        QCOMPARE(model.unreadTotal(), 11);
        model.updateRows({row("b", 40, 4, false), row("a", 50, 0)}, {QStringLiteral("d")});
        // b is no longer muted, so its unchanged 4 now count; a is read and d leaves with its 2.
        // That makes 0 + 4 + 6 = 10.
        QCOMPARE(model.unreadTotal(), 10);
        QCOMPARE(model.unreadTotal(), sumOf(model));
        model.setRows({row("e", 5, 7), row("a", 1, 1, true)});
        // A whole new list starts the total again: e's 7 count and a's 1 is muted. Anything
        // carried over from the earlier rows would show here.
        QCOMPARE(model.unreadTotal(), 7);
        model.updateRows({}, {QStringLiteral("e"), QStringLiteral("a")});
        QVERIFY(model.showsEmptyRow());
        QCOMPARE(model.unreadTotal(), 0);
    }

    // Sequences of changes, taken by the model one at a time and checked after each against a
    // plain list: the order, where each conversation is found, what each place shows and the
    // unread total. A step is "op" or "op:place" ("last" is the bottom row); "xN" repeats it.
    void rowsFollowAPlainList_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("steps");
        // A hundred moves of the bottom row over 40 rows take the whole list round two and a half
        // times, so a position that wraps round in the model's storage is met more than once.
        QTest::newRow("oldest to the top, round the ring") << 40 << "msg:last x100";
        QTest::newRow("rows from the middle up")
            << 40 << "msg:20 msg:13 msg:39 msg:1 msg:30 msg:19";
        QTest::newRow("rows sinking") << 40 << "sink:0 sink:5 sink:20 sink:0 x10";
        QTest::newRow("pinned stay above") << 30 << "pin:10 pin:29 msg:last x5 msg:15 pin:0 msg:2";
        QTest::newRow("new and gone at both ends")
            << 20 << "new x12 gone:0 gone:last gone:10 new gone:0 x5 msg:last x7";
        QTest::newRow("down to one and back") << 6 << "gone:0 x5 new x3 msg:last sink:0 new";
        // The three rows leave, two come, and a reload turns two into four: neither place is
        // removed and two conversations are added. Four removals then empty the list again before
        // the last one arrives.
        QTest::newRow("empty and back") << 3 << "gone:last x3 new x2 msg:last reload gone:0 x4 new";
        QTest::newRow("reloads between moves")
            << 60 << "msg:last x9 reload msg:30 reload msg:last reverse msg:0 sink:0 reload";
        QTest::newRow("random mix") << 50 << "random x400";
    }
    void rowsFollowAPlainList()
    {
        QFETCH(int, count);
        QFETCH(QString, steps);
        ReferenceRows plain(count);
        Model model;
        model.setRows(plain.rows());
        // The seed is fixed, so the random case takes the same steps in each run and a failure at
        // some step can be repeated.
        QRandomGenerator random(17);
        const QStringList ops = {"msg", "sink", "pin", "new", "gone"};
        QStringList done;
        for (const QString &word : steps.split(QLatin1Char(' '))) {
            if (word.startsWith(QLatin1Char('x'))) {
                // The repeated step is in the list once already, so "x5" adds four more copies. A
                // repeat word must follow a step, since it copies the last entry.
                for (int i = word.mid(1).toInt(); i > 1; --i)
                    done << done.constLast();
            } else {
                done << word;
            }
        }
        for (int step = 0; step < done.size(); ++step) {
            QString op = done.at(step).section(QLatin1Char(':'), 0, 0);
            const QString at = done.at(step).section(QLatin1Char(':'), 1);
            // "last" is worked out at the moment of the step, because the size changes along the
            // way. A step without a place gives 0, which "new" and the whole-list steps ignore.
            int place = at == QLatin1String("last") ? plain.size() - 1 : at.toInt();
            if (op == QLatin1String("random")) {
                // About one random step in forty is a whole reload; the others are drawn evenly
                // from the five single changes.
                op = random.bounded(40) == 0 ? QStringLiteral("reload") : ops.at(random.bounded(5));
                // With fewer than two rows a new conversation is forced, so the random run never
                // removes the last one or picks a place in an empty list.
                if (plain.size() < 2)
                    op = QStringLiteral("new");
                place = random.bounded(std::max(plain.size(), 1));
            }
            // The plain list changes first and returns the row or id that the model is then given.
            // The model is told what changed but not where it goes, so it has to find the place by
            // itself.
            if (op == QLatin1String("msg"))
                model.updateRows({plain.message(place)}, {});
            else if (op == QLatin1String("sink"))
                model.updateRows({plain.sink(place)}, {});
            else if (op == QLatin1String("pin"))
                model.updateRows({plain.pin(place)}, {});
            else if (op == QLatin1String("new"))
                model.updateRows({plain.add()}, {});
            else if (op == QLatin1String("gone"))
                model.updateRows({}, {plain.remove(place)});
            else if (op == QLatin1String("reverse"))
                plain.reverseTimes();
            else
                plain.changeMany();
            if (op == QLatin1String("reload") || op == QLatin1String("reverse"))
                model.setRows(plain.rows());
            // Names the step in the failure message, as a long sequence would otherwise not tell
            // where the two lists parted.
            const QString where = QStringLiteral("step %1: %2").arg(step).arg(done.at(step));
            QVERIFY2(idsOf(model.rows()) == plain.ids(), qPrintable(where));
            QVERIFY2(model.unreadTotal() == plain.unreadTotal(), qPrintable(where));
            // An empty model still counts one row, the notice shown in place of the conversations,
            // so its count never falls below 1.
            QCOMPARE(model.rowCount(), std::max(plain.size(), 1));
            for (int i = 0; i < plain.size(); ++i) {
                const QString id = plain.at(i).conversationId;
                QVERIFY2(model.rowOf(id) == i, qPrintable(where + QLatin1Char(' ') + id));
                QCOMPARE(model.index(i).data(Model::IdRole).toString(), id);
                QCOMPARE(model.rowAt(i).info.time, plain.at(i).time);
                QCOMPARE(model.rowAt(i).info.isStickTop, plain.at(i).isStickTop);
            }
        }
    }

    // A row that changes place leaves every other row where it is in memory, and the model tells
    // it as a change of the rows between its two places, not as a row removed and inserted (what
    // the order moved for it is ShiftRing's, bounded by its own test).
    void aMoveLeavesTheOtherRowsInPlace_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("pinned");
        QTest::addColumn<QString>("step");
        QTest::newRow("bottom to the top") << 2000 << 0 << "msg:1999";
        QTest::newRow("bottom below three pinned") << 2000 << 3 << "msg:1999";
        QTest::newRow("middle to the top") << 2000 << 0 << "msg:1000";
        QTest::newRow("a quarter down to the top") << 2000 << 0 << "msg:1500";
        QTest::newRow("near the top to the top") << 2000 << 0 << "msg:3";
        QTest::newRow("top to the bottom") << 2000 << 0 << "sink:0";
    }
    void aMoveLeavesTheOtherRowsInPlace()
    {
        QFETCH(int, count);
        QFETCH(int, pinned);
        QFETCH(QString, step);
        ReferenceRows plain(count);
        // Pins whatever is at the bottom, again and again. A pinned row rises above the others, so
        // the next call finds a different one there, and three calls give three pinned rows. The
        // message at 1999 then ends at place 3.
        for (int i = 0; i < pinned; ++i)
            plain.pin(count - 1);
        Model model;
        model.setRows(plain.rows());
        QHash<QString, const convrules::Row *> held;
        // Remembers the address of each shown row. The addresses are just compared later and never
        // read through, so a row that had been moved would be counted without touching old memory.
        for (int i = 0; i < plain.size(); ++i)
            held.insert(plain.at(i).conversationId, model.shownRow(plain.at(i).conversationId, i));
        const int place = step.section(QLatin1Char(':'), 1).toInt();
        const convrules::Row changed =
            step.startsWith(QLatin1String("msg")) ? plain.message(place) : plain.sink(place);
        // The plain list has changed already but the model has not, so this is still the row's old
        // place.
        const int from = model.rowOf(changed.info.conversationId);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy rowsChanged(&model, &QAbstractItemModel::dataChanged);
        model.updateRows({changed}, {});
        QCOMPARE(idsOf(model.rows()), plain.ids());
        int movedInMemory = 0;
        // Adds 1 for each row whose address differs. The changed conversation is among them, so it
        // too must keep its place in memory while its content is replaced.
        for (auto it = held.cbegin(); it != held.cend(); ++it)
            movedInMemory += model.shownRow(it.key(), -1) != it.value();
        QCOMPARE(movedInMemory, 0);
        const int to = model.rowOf(changed.info.conversationId);
        // Guards the checks that follow: if the row stayed where it was, they would say nothing
        // about a move.
        QVERIFY(from != to);
        QCOMPARE(int(inserted.size() + removed.size()), 0);
        QCOMPARE(rowsChanged.size(), 1);
        // The one change signal covers both ends and all the rows between, whichever way the row
        // went. Moving 1999 to the top gives 0 to 1999, and so does sinking the top row; place 3
        // to the top gives 0 to 3.
        QCOMPARE(rowsChanged.at(0).at(0).toModelIndex().row(), std::min(from, to));
        QCOMPARE(rowsChanged.at(0).at(1).toModelIndex().row(), std::max(from, to));
    }

    // Removing the last conversation by an update must end in the same state as an empty list. The
    // notice counts as a row, but the id that left is no longer found and gives -1.
    void lastRowLeavingShowsTheEmptyRow()
    {
        Model model;
        model.setRows(rows("a"));
        model.updateRows({}, {QStringLiteral("a")});
        QVERIFY(model.showsEmptyRow());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.rowOf(QStringLiteral("a")), -1);
    }

    // The colour belongs to the place: the row that moves to the top takes the first place's
    // colour, the row it passed the second's.
    void placeholderColourFollowsThePlace()
    {
        ConversationListPane *pane = conversationPane(
            {conversation("a", 1, "一"), conversation("b", 2, "二"), conversation("c", 3, "三")});
        QVERIFY(pane);
        QListView *view = viewOf(pane, "conversationList");
        // Takes the picture as an argument, since the rows are looked at before and after the
        // reload; the tile's place is asked for anew on each call.
        const auto tileColour = [&](const QImage &shot, int row) {
            const QRect tile = geometryOf(view, row).avatar;
            // Left of the letter, clear of the rounded corners.
            return colorAt(shot, host.get(), view->viewport(), tile.x() + 4, tile.center().y());
        };
        QImage shot = host->grab().toImage();
        for (int row = 0; row < 3; ++row)
            QCOMPARE(tileColour(shot, row), QColor(convrules::placeholderColour(row)));

        // c is now the newest and goes from the third place to the first. The tiles must still
        // show colours 0, 1 and 2 from the top, which fails if a colour travels with its
        // conversation.
        service()->conversationList = {conversation("c", 0, "新"), conversation("a", 1, "一"),
                                       conversation("b", 2, "二")};
        pane->reload();
        QCOMPARE(shownConversationIds(view), (QStringList{"c", "a", "b"}));
        shot = saveScreenshot(host.get(), QStringLiteral("listmodels_moved_row"));
        for (int row = 0; row < 3; ++row) {
            QCOMPARE(tileColour(shot, row), QColor(convrules::placeholderColour(row)));
            // The pixels and the model's role are checked apart, so a failure tells whether the
            // row was painted wrongly or given the wrong colour.
            QCOMPARE(rowData(view, row, Model::PlaceholderColourRole).toString(),
                     convrules::placeholderColour(row));
        }
    }

    // Each notice row keeps its 80 px and shows its text in its colour, centred.
    void noticesCanBeRead_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("colour");
        QTest::newRow("no conversations") << "conversations"
                                          << "暂无会话" << palette::kCardHint;
        QTest::newRow("contacts loading") << "contacts"
                                          << "通讯录加载中..." << palette::kNoticeText;
        QTest::newRow("search without a match") << "search"
                                                << "未找到与\"zz\"匹配的好友"
                                                << palette::kNoticeText;
    }
    void noticesCanBeRead()
    {
        QFETCH(QString, list);
        QFETCH(QString, notice);
        QFETCH(QString, colour);
        QListView *view = nullptr;
        int row = 0;
        if (list == QLatin1String("conversations")) {
            ConversationListPane *pane = conversationPane({});
            QVERIFY(pane);
            view = viewOf(pane, "conversationList");
            QCOMPARE(rowData(view, 0, Model::NoticeRole).toString(), notice);
        } else {
            // The search case needs a friend who does not match "zz"; with no friends at all the
            // pane would show the loading notice instead.
            ContactsPane *pane = contactsPane(
                list == QLatin1String("search") ? QList<FriendInfo>{friendOf("x", "艾米", true)}
                                                : QList<FriendInfo>());
            QVERIFY(pane);
            if (list == QLatin1String("search"))
                pane->findChild<QLineEdit *>(QStringLiteral("searchEdit"))->setText("zz");
            view = viewOf(pane, "friendList");
            const QStringList shown = shownContactRows(view);
            // The notice comes after whatever other rows the list shows, so the last one is taken.
            // shownContactRows() writes a notice in round brackets.
            row = int(shown.size()) - 1;
            QCOMPARE(shown.last(), QLatin1Char('(') + notice + QLatin1Char(')'));
        }
        QCOMPARE(rowRect(view, row).height(), 80);
        const QImage shot =
            saveScreenshot(host.get(), QStringLiteral("listmodels_notice_%1").arg(list));
        const QRect label = rowpaint::noticeRect(rowRect(view, row));
        // Of the 80 px, 2 at the top and bottom lie outside the band and 12 more are padding: 80 -
        // 4 - 24 = 52.
        QCOMPARE(label.height(), 80 - 2 * 2 - 2 * 12);
        // Glyph pixels in the text's colour inside the label, none above or below it.
        QVERIFY(pixelsNear(shot, host.get(), view->viewport(), label,
                           palette::colour(colour.toLatin1().constData())) > 20);
        // Cutting 66 px from one side leaves a strip of 14, the 2 + 12 px above the label; the
        // next check does the same below it. Text that is off centre or wraps too far would reach
        // into one of the strips.
        QVERIFY(!drawnIn(shot, host.get(), view, rowRect(view, row).adjusted(0, 0, 0, -66),
                         QColor(palette::kPane)));
        QVERIFY(!drawnIn(shot, host.get(), view, rowRect(view, row).adjusted(0, 66, 0, 0),
                         QColor(palette::kPane)));
    }

    // The preview is cut with "…" where it would pass the room left by the time and the pin,
    // and not before: nothing is drawn between its end and the right column.
    void previewFitsItsRoom_data()
    {
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("pinned");
        QTest::addColumn<bool>("whole");
        for (const bool pinned : {false, true}) {
            const char *pin = pinned ? "pinned" : "not pinned";
            // Ten characters fit in the room and must stay whole, and fifteen are already too
            // many, with or without the pin. The two lengths together keep the cut from coming too
            // early or too late.
            QTest::addRow("10, %s", pin) << 10 << pinned << true;
            QTest::addRow("15, %s", pin) << 15 << pinned << false;
            QTest::addRow("40, %s", pin) << 40 << pinned << false;
        }
    }
    void previewFitsItsRoom()
    {
        QFETCH(int, length);
        QFETCH(bool, pinned);
        QFETCH(bool, whole);
        const QString digits = QStringLiteral("一二三四五六七八九十");
        QString text;
        // Adds the ten characters as a block until the text is long enough, then cuts it: for 15
        // it grows to 20 and loses the last 5.
        while (text.size() < length)
            text += digits;
        text.truncate(length);
        ConversationListPane *pane =
            conversationPane({conversation("a", 1, text, pinned), conversation("b", 2, "短")});
        QVERIFY(pane);
        QListView *view = viewOf(pane, "conversationList");
        // The model keeps the full text. Cutting it is the delegate's work, as the width is known
        // only when the row is laid out.
        QCOMPARE(rowData(view, 0, Model::PreviewRole).toString(), text);
        const ConversationListDelegate::Geometry g = geometryOf(view, 0);
        const QFontMetrics metrics(rowpaint::font(view->font(), 12));
        QVERIFY(metrics.horizontalAdvance(g.previewText) <= g.preview.width());
        QCOMPARE(g.previewText == text, whole);
        if (!whole) {
            // The text must end with the ellipsis character, and what stands before it must be the
            // beginning of the full preview, so nothing is dropped from the middle or the front.
            QVERIFY(g.previewText.endsWith(QChar(0x2026)));
            QVERIFY(text.startsWith(g.previewText.chopped(1)));
        }
        // The right column, the pin with it, keeps its 12 px from the preview.
        QVERIFY(g.preview.right() < (pinned ? g.pin.left() : g.time.left()) - 12);

        const QImage shot = saveScreenshot(
            host.get(), QStringLiteral("listmodels_preview_%1_%2").arg(length).arg(pinned));
        const QRect rowArea = rowRect(view, 0);
        QVERIFY(drawnIn(shot, host.get(), view, g.preview, QColor(palette::kPane)));
        // The strip starts one pixel right of the preview and ends 22 px before the row's right
        // edge, at the preview's own height. It must show plain pane colour, so text painted past
        // its rectangle is found even if the geometry looks right.
        const QRect beyond(g.preview.right() + 1, g.preview.top(),
                           rowArea.right() - 22 - g.preview.right(), g.preview.height());
        QVERIFY(!drawnIn(shot, host.get(), view, beyond, QColor(palette::kPane)));
    }

    // The conversation list in the design's colours and sizes, a row selected and one under the
    // pointer.
    void conversationListLooksAsDesigned()
    {
        // The order puts each state on a known row: pinned on 0, unread on 1, selected on 2 and
        // hovered on 3. The ages rise by a minute so that this order holds.
        ConversationListPane *pane = conversationPane(
            {conversation("c_pin", 1, "置顶的消息", true), conversation("c_new", 2, "新消息", false, 3),
             conversation("c_sel", 3, "选中的"), conversation("c_hover", 4, "指着的")});
        QVERIFY(pane);
        QListView *view = viewOf(pane, "conversationList");
        QVERIFY(pane->selectConversation(QStringLiteral("c_sel")));
        QTest::mouseMove(view->viewport(), rowRect(view, 3).center());
        // The mouse move has to be delivered and the row repainted before the picture is taken, or
        // the hover band would be missing.
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(host.get(), QStringLiteral("listmodels_conversations"));
        const QWidget *port = view->viewport();
        const auto at = [&](int x, int y) { return colorAt(shot, host.get(), port, x, y).name(); };
        QCOMPARE(rowRect(view, 0).height(), 60);
        QCOMPARE(rowRect(view, 1).top(), 60);
        // The first place's tile, 40 px square at 22, 12.
        const QRect tile = geometryOf(view, 0).avatar;
        QCOMPARE(tile, QRect(22, 12, 40, 40));
        // Both samples lie 3 px inside the tile's sides at half height, away from the letter in
        // the middle and from the rounded corners. The next one, 2 px outside, must already be the
        // pane.
        QCOMPARE(at(tile.x() + 3, tile.center().y()), QStringLiteral("#000064"));
        QCOMPARE(at(tile.right() - 3, tile.center().y()), QStringLiteral("#000064"));
        QCOMPARE(at(tile.x() - 2, tile.center().y()), QStringLiteral("#13151b"));
        // The unread badge, 18 px high, right-aligned with the time.
        const QRect badge = geometryOf(view, 1).badge;
        QCOMPARE(badge.height(), 18);
        QCOMPARE(badge.right(), geometryOf(view, 1).time.right());
        QCOMPARE(at(badge.x() + 3, badge.center().y()), QStringLiteral("#f5484b"));
        // Selected and hovered rows are rounded bands 6 px in from the sides.
        QCOMPARE(at(view->width() - 30, rowRect(view, 2).top() + 3), QStringLiteral("#1c253f"));
        // x = 3 lies in the 6 px left free beside the band, so the pane must show there even on
        // the selected row.
        QCOMPARE(at(3, rowRect(view, 2).center().y()), QStringLiteral("#13151b"));
        QCOMPARE(at(view->width() - 30, rowRect(view, 3).top() + 3), QStringLiteral("#1e2026"));
        // The same spot on a row neither selected nor hovered has no band, which shows that the
        // two colours above come from the row's state.
        QCOMPARE(at(view->width() - 30, rowRect(view, 0).top() + 3), QStringLiteral("#13151b"));
        // Below the rows, the pane.
        QCOMPARE(at(150, view->height() - 20), QStringLiteral("#13151b"));
    }

    // The contacts list in the design's colours and sizes: a letter header, online and offline
    // tiles.
    void contactsListLooksAsDesigned()
    {
        ContactsPane *pane = contactsPane(
            {friendOf("a1", "Amy", true), friendOf("b1", "Bob", false), friendOf("b2", "Ben", true)});
        QVERIFY(pane);
        QListView *view = viewOf(pane, "friendList");
        // Bob is handed in before Ben and shown after him, so the pane sorts the friends and does
        // not keep the order it was given. The letter headers are rows of their own and move the
        // friends' row numbers: Amy is on 1 and Bob on 4.
        QCOMPARE(shownContactRows(view), (QStringList{"[A]", "Amy", "[B]", "Ben", "Bob"}));
        const QImage shot = saveScreenshot(host.get(), QStringLiteral("listmodels_contacts"));
        const QWidget *port = view->viewport();
        const auto at = [&](const QPoint &p) {
            return colorAt(shot, host.get(), port, p.x(), p.y()).name();
        };
        QCOMPARE(rowRect(view, 0).height(), 30);
        QCOMPARE(rowRect(view, 1).height(), 60);
        const QRect amy = ContactListDelegate::avatarRect(rowRect(view, 1));
        QCOMPARE(amy.size(), QSize(40, 40));
        QCOMPARE(amy.topLeft(), rowRect(view, 1).topLeft() + QPoint(16, 10));
        // Three pixels in from the left and 20 down is half the height of the 40 px tile, beside
        // its letter. Amy is online and Bob is not, so the two samples cover both tile colours.
        QCOMPARE(at(amy.topLeft() + QPoint(3, 20)), QStringLiteral("#4caf50"));
        const QRect bob = ContactListDelegate::avatarRect(rowRect(view, 4));
        QCOMPARE(at(bob.topLeft() + QPoint(3, 20)), QStringLiteral("#9e9e9e"));
        QCOMPARE(at(QPoint(150, rowRect(view, 0).center().y())), QStringLiteral("#13151b"));
        // The header's letter in its grey.
        QVERIFY(pixelsNear(shot, host.get(), port, rowRect(view, 0).adjusted(18, 0, -200, 0),
                           QColor(palette::kGroupHeader)) > 5);
    }
    // A coded emoji in a row of the conversation list or the search results stands where the
    // bubble puts it: its top as far from the text's baseline as in a bubble's text of the same
    // font and emoji size.
    void emojiStandAsInTheBubble_data()
    {
        QTest::addColumn<bool>("search");
        QTest::addColumn<int>("fontPixels");
        QTest::addColumn<int>("emojiSize"); // 0: the font's line height less 2
        QTest::newRow("conversation list preview") << false << 12 << 0;
        QTest::newRow("search result record") << true << 12 << 16;
    }
    void emojiStandAsInTheBubble()
    {
        QFETCH(bool, search);
        QFETCH(int, fontPixels);
        QFETCH(int, emojiSize);
        // The x's have no part below the baseline, so their lowest pixel row marks it. Letters
        // such as g or p would move the measured line down.
        const QString text = QStringLiteral("xxxx[笑]");
        const QFont viewFont;
        const QFont font = rowpaint::font(viewFont, fontPixels);
        // A size of 0 in the table means that it is worked out from the font here, so the case
        // still fits when another font has a different line height.
        const int size = emojiSize > 0 ? emojiSize : QFontMetrics(font).height() - 2;
        QImage shot(360, 72, QImage::Format_ARGB32_Premultiplied);
        shot.fill(Qt::black);
        QStyleOptionViewItem option;
        option.rect = QRect(0, 0, 360, 68);
        option.font = viewFont;
        {
            // The painter lives in this block so that it is finished before the image's pixels are
            // read below.
            QPainter painter(&shot);
            if (search) {
                SearchResultModel model;
                SearchResultModel::Row record;
                record.kind = SearchResultModel::Record;
                record.title = QStringLiteral("某人");
                record.subtitle = text;
                record.initial = QStringLiteral("某");
                model.setRows(QStringLiteral("zz"), {record});
                SearchResultDelegate().paint(&painter, option, model.index(0));
            } else {
                Model model;
                ConversationInfo info;
                info.conversationId = QStringLiteral("c1");
                info.name = QStringLiteral("某人");
                info.lastMessage = text;
                info.time = QDateTime::currentDateTime();
                // The row is built by the rules from a conversation with empty lookups, so the
                // preview takes the path of a real one and the emoji code is not put in by hand.
                model.setRows(
                    {convrules::makeRow(info, convrules::Lookups(), QDate::currentDate())});
                option.rect = QRect(0, 0, 360, 64);
                ConversationListDelegate().paint(&painter, option, model.index(0));
            }
        }
        // The scan starts at column 70, right of the avatar, whose colours could otherwise be
        // taken for the emoji's.
        const std::optional<int> painted = emojiTopFromBaseline(shot, 70);
        const std::optional<int> bubble = bubbleEmojiTop(text, font, size);
        // Either value is missing when no emoji or no text was found; this has to be checked
        // before both are read in the next line.
        QVERIFY(painted && bubble);
        // One pixel of difference is allowed, since a painted row and a text document may round
        // the line's position differently.
        QVERIFY2(qAbs(*painted - *bubble) <= 1,
                 qPrintable(QStringLiteral("row %1, bubble %2").arg(*painted).arg(*bubble)));
    }
};

// The test class is declared in a .cpp file, so the code that moc makes for its Q_OBJECT has to be
// included here, after the class; without it the program would not link.
NUVARIN_TEST_MAIN(TestListModels)
#include "tst_listmodels.moc"
