// The local diary: what the list shows of the file, the editor's saves and deletes, the file kept
// safe when it cannot be read or written, the screenshots, and the list's rebuild time.
#include "ai/DiaryEditorDialog.h"
#include "ai/LocalDiaryDelegate.h"
#include "ai/LocalDiaryModel.h"
#include "ai/LocalDiaryPage.h"
#include "ai/LocalDiaryRules.h"
#include "app/NimService.h"
#include "core/Clock.h"
#include "core/Paths.h"
#include "support/ModalDriver.h"
#include "support/Screenshot.h"
#include "support/TestMain.h"
#include "support/ToastWatch.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QLineEdit>
#include <QListView>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace testsupport;

namespace {

// Runs the local diary from its text rules up to the page, against a real file in the
// application's data folder. Most page tests take the same path: write a JSON array, have the page
// read it, click in the list or the editor, then compare the file, the row titles and the toasts.
// Before each test the old files go, the clock is fixed and a new page is built, in that order,
// because the page reads the file as it is set up. Question boxes are answered by a callback from
// a shared field, while editors are driven by a function handed in beforehand.
const QString kAccount = QStringLiteral("diary_acc");

// Both dates get the same value, so after an edit a changed updateDate beside an unchanged
// createDate shows which of the two the save wrote.
QJsonObject entry(const QString &id, const QString &title, const QString &content,
                  const QString &createDate, const QString &mood = QStringLiteral("happy"),
                  const QString &weather = QStringLiteral("sunny"))
{
    return {
        {"id", id},           {"title", title},           {"content", content},      {"mood", mood},
        {"weather", weather}, {"createDate", createDate}, {"updateDate", createDate}};
}

// A missing file, broken JSON and a top-level object all come back as an empty array. A test that
// must tell these apart has to check the file itself, as blankEntryIsNotSaved() does.
QJsonArray readArray(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(file.readAll()).array();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    // Creates the folder that holds the file, not the path itself. unwritableFolder() relies on
    // this when it puts a plain file where the data folder was.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // A failed check returns from this helper only: the failure is recorded, but the calling test
    // carries on with its next line.
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

void writeArray(const QString &path, const QJsonArray &diaries)
{
    writeBytes(path, QJsonDocument(diaries).toJson(QJsonDocument::Compact));
}

QStringList titles(const QVector<localdiary::Card> &cards)
{
    QStringList shown;
    for (const localdiary::Card &card : cards)
        shown.append(card.title);
    return shown;
}

// Gives null when the dialog has no button of that name. newEntry() uses this to show that a new
// entry offers no delete button.
QPushButton *button(QDialog *dialog, const char *name)
{
    return dialog->findChild<QPushButton *>(QLatin1String(name));
}

// Makes every file write past `bytes` fail while it lives, as a full disk would.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // By default SIGXFSZ ends the process at the first write past the limit. Ignored, it lets
        // the write call fail with an error instead, which is what the code under test has to
        // handle.
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_saved);
        rlimit limit = m_saved;
        // Only the soft limit is lowered. The hard limit stays as it was, so the destructor may
        // raise the soft one again without special rights. The limit holds for the whole process,
        // so the object should live no longer than the writes it is meant to stop.
        limit.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &m_saved); }

private:
    rlimit m_saved{};
};

// Whether the button's face, inside its border, shows a strongly coloured or a light pixel: an
// emoji drawn by the colour font (a cloud is white), where a monochrome one is black on the dark
// button.
bool colourful(const QImage &shot, const QWidget *root, const QWidget *button)
{
    // Four pixels are left out on each side because a checked button's border would pass the test
    // below by itself: #4d7cff has a value of 255 and a saturation of 178, both over 120.
    const QRect face = button->rect().adjusted(4, 4, -4, -4);
    for (int y = face.top(); y <= face.bottom(); ++y) {
        for (int x = face.left(); x <= face.right(); ++x) {
            const QColor colour = testsupport::colorAt(shot, root, button, x, y);
            // All three figures run from 0 to 255. A black glyph has saturation 0 and lightness 0
            // and fails both halves; a white cloud has no saturation either, but passes on its
            // lightness of 255.
            if ((colour.hsvSaturation() > 120 && colour.value() > 120) || colour.lightness() > 200)
                return true;
        }
    }
    return false;
}

} // namespace

// The service is declared before the page built on its session, so it outlives the page even if
// cleanup() never ran. The page's callback holds `this`, and reads `answer` and appends to
// `questions` at the moment a box would be run.
class TestLocalDiary : public QObject
{
    Q_OBJECT

    NimService service;
    std::unique_ptr<LocalDiaryPage> page;
    QStringList questions; // the text of every question box run
    // Read when the question comes, so a test may set it at any time before the click that leads
    // there. init() puts it back to Yes.
    int answer = QMessageBox::Yes;

    QString path() const { return paths::diaryFilePath(kAccount); }
    LocalDiaryModel *model() const { return page->model(); }
    QListView *list() const { return page->listView(); }
    QStringList rowTitles() const
    {
        QStringList shown;
        for (int row = 0; row < model()->rowCount(); ++row)
            shown.append(model()->index(row, 0).data().toString());
        return shown;
    }
    // The rectangle is in the viewport's coordinates, which is why the mouse events built from it
    // go to list()->viewport() and not to the list.
    QRect rowRect(int row) const { return list()->visualRect(model()->index(row, 0)); }
    void clickRow(int row)
    {
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, rowRect(row).center());
    }
    void clickDelete(int row)
    {
        // Asks the delegate where the link lies for this row and font, so the click follows the
        // card's layout. The rectangle is asked for even on a row that shows no link, which
        // nonObjectIsAnEmptyCard() makes use of.
        const QRect link = page->delegate()->deleteRect(rowRect(row), list()->font());
        QTest::mouseClick(list()->viewport(), Qt::LeftButton, {}, link.center());
    }
    // Runs the editor that `open` brings up, acting on it with `act`; true once it has closed.
    bool runEditor(const std::function<void()> &open, const std::function<void(QDialog *)> &act)
    {
        // The driver has to exist before open() is called: a dialog that runs its own event loop
        // returns from open() only once it is closed, and closing it is the job of `act`.
        ModalDriver driver(act);
        open();
        // Two things must hold: within the time limit `act` is done and no modal widget is left,
        // and exactly one dialog came up. An `act` that leaves the dialog open therefore makes
        // this false, so the tests of refused saves end with reject().
        return QTest::qWaitFor(
                   [&] { return driver.finished() && !QApplication::activeModalWidget(); },
                   kTryLimitMs) &&
               driver.opened == 1;
    }
    void newPage()
    {
        // The callback stands in for running the box: it notes the text and returns the chosen
        // button at once. No message box appears, so ModalDriver counts editors only.
        page = std::make_unique<LocalDiaryPage>(service.session(), [this](QMessageBox &box) {
            questions.append(box.text());
            return answer;
        });
        page->resize(420, 560);
        page->show();
        QVERIFY(QTest::qWaitForWindowExposed(page.get()));
        page->reload();
    }

private slots:
    // The account id goes into the file's name, so it is set before the first page is made.
    // onePlainFilePerAccount() checks that the page and path() then agree.
    void initTestCase() { service.currentUser.accid = kAccount; }
    void init()
    {
        QFile::remove(path());
        // The wildcard also takes in the copies set aside as ".unreadable-*". One left over from
        // an earlier test would upset the tests that expect exactly one.
        for (const QString &name : QDir(paths::appDataDir()).entryList({"diaries_*"}))
            QFile::remove(paths::appDataDir() + QLatin1Char('/') + name);
        questions.clear();
        answer = QMessageBox::Yes;
        // Every time stamp a test expects from a save comes from this moment: 2024-03-05T08:09:10.
        // It is set for the whole program, so cleanup() takes it back.
        clock::setNow(QDateTime(QDate(2024, 3, 5), QTime(8, 9, 10)));
        newPage();
    }
    void cleanup()
    {
        page.reset();
        clock::reset();
    }

    // One file per account, named so that an account id cannot reach another folder.
    void onePlainFilePerAccount()
    {
        QCOMPARE(paths::diaryFilePath(QStringLiteral("amy")),
                 paths::appDataDir() + QStringLiteral("/diaries_amy.json"));
        // Compares the folder alone. How the slash and the dots are replaced in the file name is
        // left open.
        QCOMPARE(QFileInfo(paths::diaryFilePath(QStringLiteral("../x"))).dir().absolutePath(),
                 QDir(paths::appDataDir()).absolutePath());
        QCOMPARE(page->diaryFilePath(), path());
    }

    void previews_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("preview");
        const QString sixty = QString(60, QLatin1Char('a'));
        QTest::newRow("61 characters cut to 60 and …") << sixty + "b" << sixty + "…";
        QTest::newRow("exactly 60 shown whole") << sixty << sixty;
        // Each line break becomes one blank and runs are not merged, so the empty line between the
        // second and third words leaves two blanks.
        QTest::newRow("line breaks as blanks") << "早上\n跑步\n\n读书"
                                               << "早上 跑步  读书";
        QTest::newRow("empty: no preview") << ""
                                           << "";
        // This emoji takes two UTF-16 units. 59 letters and the emoji are 61 units but 60
        // characters, so the cut falls after the emoji. Counting units would cut it in half and
        // leave a lone surrogate before the "…".
        const QString emoji = QStringLiteral("\U0001F60A");
        QTest::newRow("an emoji counts as one character")
            << QString(59, QLatin1Char('a')) + emoji + "b"
            << QString(59, QLatin1Char('a')) + emoji + "…";
    }
    void previews()
    {
        QFETCH(QString, content);
        QTEST(localdiary::previewText(content), "preview");
    }

    // A part that is missing or unknown takes its separating blank with it: happy with foggy gives
    // the face alone, with no blank after it, and sleepy with snowy gives the snowflake with none
    // before it.
    void headers_data()
    {
        QTest::addColumn<QJsonObject>("diary");
        QTest::addColumn<QString>("emoji");
        QTest::newRow("happy, windy") << QJsonObject{{"mood", "happy"}, {"weather", "windy"}}
                                      << QStringLiteral("\U0001F60A \U0001F4A8");
        QTest::newRow("weather missing")
            << QJsonObject{{"mood", "happy"}} << QStringLiteral("\U0001F60A");
        QTest::newRow("weather not in the table")
            << QJsonObject{{"mood", "happy"}, {"weather", "foggy"}} << QStringLiteral("\U0001F60A");
        QTest::newRow("mood not in the table")
            << QJsonObject{{"mood", "sleepy"}, {"weather", "snowy"}}
            << QStringLiteral("\u2744\uFE0F");
        QTest::newRow("sad, rainy") << QJsonObject{{"mood", "sad"}, {"weather", "rainy"}}
                                    << QStringLiteral("\U0001F622 \U0001F327\uFE0F");
    }
    void headers()
    {
        QFETCH(QJsonObject, diary);
        QTEST(localdiary::headerEmoji(diary), "emoji");
    }

    // Newest first; the search looks at title and content in any case, not at mood or dates.
    void search_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<QStringList>("shown");
        QTest::newRow("no keyword: newest first")
            << "" << QStringList{"new abc", "(无标题)", "Abc old", "晴天"};
        QTest::newRow("ABC finds abc and Abc in titles")
            << "ABC" << QStringList{"new abc", "Abc old"};
        QTest::newRow("content") << "散步" << QStringList{"(无标题)"};
        QTest::newRow("not the mood") << "happy" << QStringList{};
        QTest::newRow("not the date") << "2024" << QStringList{};
    }
    void search()
    {
        QFETCH(QString, keyword);
        // The file order matches neither the newest-first order, which is 3, 4, 1, 2, nor its
        // reverse, so the rows can only come out right by sorting on createDate. Entry 4 has no
        // title and appears under the placeholder, yet is found by its content.
        const QJsonArray diaries{entry("1", "Abc old", "", "2024-01-01T10:00:00"),
                                 entry("2", "晴天", "", "2023-12-31T23:59:59"),
                                 entry("3", "new abc", "", "2024-02-01T08:00:00"),
                                 entry("4", "", "傍晚散步", "2024-01-15T09:00:00")};
        QTEST(titles(localdiary::cards(diaries, keyword)), "shown");
    }

    void edits()
    {
        // The number in the middle must survive and keep its place: entry "2" is found at index 2,
        // not 1, so elements that are not objects still count as positions.
        QJsonArray diaries{entry("1", "a", "x", "2024-01-01T10:00:00"), QJsonValue(42),
                           entry("2", "b", "y", "2024-01-02T10:00:00", "sleepy")};
        const QJsonArray before = diaries;
        const QDateTime now(QDate(2024, 3, 5), QTime(8, 9, 10));
        // The braces hold title, content, mood and weather in that order. The mood is one the
        // editor has no button for, and it must be stored as given.
        QVERIFY(localdiary::applyEdit(diaries, "2", {"B", "Y", "sleepy", "snowy"}, now));
        const QJsonObject edited = diaries.at(2).toObject();
        QCOMPARE(edited.value("id").toString(), QStringLiteral("2"));
        QCOMPARE(edited.value("createDate").toString(), QStringLiteral("2024-01-02T10:00:00"));
        QCOMPARE(edited.value("updateDate").toString(), QStringLiteral("2024-03-05T08:09:10"));
        QCOMPARE(edited.value("title").toString(), QStringLiteral("B"));
        QCOMPARE(edited.value("mood").toString(), QStringLiteral("sleepy"));
        QCOMPARE(diaries.at(0), before.at(0));
        QCOMPARE(diaries.at(1), QJsonValue(42));
        // An id no longer there changes nothing.
        QJsonArray untouched = before;
        QVERIFY(!localdiary::applyEdit(untouched, "9", {"t", "c", "happy", "sunny"}, now));
        QCOMPARE(untouched, before);
        // Every entry with the id goes; an element that is not an object stays.
        QJsonArray twice{entry("1", "a", "", "d"), QJsonValue("x"), entry("1", "b", "", "d")};
        // The result is the number of entries removed, here both with id "1", and not merely
        // whether one was found.
        QCOMPARE(localdiary::removeById(twice, "1"), 2);
        QCOMPARE(twice, (QJsonArray{QJsonValue("x")}));
        // The string left in the array has no id, and read as an object it would give an empty
        // one. An empty id must not match it, or a delete without an id would wipe out such
        // elements.
        QCOMPARE(localdiary::removeById(twice, ""), 0);
    }

    // An element that is not an object is an empty card, opens nothing and has no delete link.
    void nonObjectIsAnEmptyCard()
    {
        writeArray(path(), {entry("1", "a", "text", "2024-01-01T10:00:00"), QJsonValue(7)});
        page->reload();
        // Without a creation date the number sorts after every dated entry, so it is row 1 here.
        QCOMPARE(rowTitles(), (QStringList{"a", "(无标题)"}));
        const QModelIndex empty = model()->index(1, 0);
        QCOMPARE(empty.data(LocalDiaryModel::PreviewRole).toString(), QString());
        QCOMPARE(empty.data(LocalDiaryModel::DateRole).toString(), QString());
        QCOMPARE(empty.data(LocalDiaryModel::EmojiRole).toString(), QString());
        ModalDriver driver([](QDialog *dialog) { dialog->reject(); });
        clickRow(1);
        clickDelete(1);
        // Nothing should happen, so there is no event to wait for. The pause gives an editor
        // opened late the time to show up before the count is checked.
        QTest::qWait(50);
        QCOMPARE(driver.opened, 0);
        QVERIFY(questions.isEmpty());
    }

    void emptyTexts()
    {
        // No file exists yet. The hint is a row of the model and not a label, so rowCount() is 1
        // for an empty diary; its lack of flags keeps it from being selected or used as a card.
        QCOMPARE(rowTitles(), QStringList{"还没有日记，点击右上角写一篇吧"});
        QCOMPARE(model()->flags(model()->index(0, 0)), Qt::NoItemFlags);
        writeArray(path(), {entry("1", "a", "b", "2024-01-01T10:00:00")});
        // There is no reload() after the write: changing the search text alone makes the page read
        // the file. The blanks round the keyword are dropped, so " A " below finds "a".
        page->searchEdit()->setText(QStringLiteral("  zzz "));
        QCOMPARE(rowTitles(), QStringList{"没有匹配的日记"});
        QCOMPARE(model()->index(0, 0).data(LocalDiaryModel::DiaryRole).toString(), QString());
        page->searchEdit()->setText(QStringLiteral(" A "));
        QCOMPARE(rowTitles(), QStringList{"a"});
    }

    // A new entry: local time to the second, the chosen mood and weather, at the top of the list.
    void newEntry()
    {
        writeArray(path(), {entry("1", "older", "", "2024-03-04T20:00:00")});
        page->reload();
        ToastWatch toasts(page.get());
        QVERIFY(runEditor(
            [&] {
                QTest::mouseClick(page->findChild<QPushButton *>("writeLocalDiaryButton"),
                                  Qt::LeftButton);
            },
            [](QDialog *dialog) {
                QCOMPARE(dialog->windowTitle(), QStringLiteral("写日记"));
                QVERIFY(!button(dialog, "diaryDeleteButton"));
                QVERIFY(button(dialog, "mood_neutral")->isChecked());
                QVERIFY(button(dialog, "weather_sunny")->isChecked());
                dialog->findChild<QLineEdit *>("diaryTitleEdit")
                    ->setText(QStringLiteral("  晨跑 "));
                dialog->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral("五公里\n"));
                QTest::mouseClick(button(dialog, "mood_happy"), Qt::LeftButton);
                QTest::mouseClick(button(dialog, "weather_windy"), Qt::LeftButton);
                QVERIFY(!button(dialog, "mood_neutral")->isChecked());
                QVERIFY(!button(dialog, "weather_sunny")->isChecked());
                QTest::mouseClick(button(dialog, "diarySaveButton"), Qt::LeftButton);
                // Checked while still inside the driver's function: the save closes the editor
                // before the click returns.
                QVERIFY(!dialog->isVisible());
            }));
        const QJsonArray stored = readArray(path());
        QCOMPARE(stored.size(), 2);
        // The new entry is added at the end of the file, although the list shows it first, being a
        // day newer than "older".
        const QJsonObject added = stored.at(1).toObject();
        const QDateTime now(QDate(2024, 3, 5), QTime(8, 9, 10));
        // The id is the fixed moment in milliseconds since the epoch. Title and content are
        // trimmed, so the content loses its final line break.
        QCOMPARE(added, (QJsonObject{{"id", QString::number(now.toMSecsSinceEpoch())},
                                     {"title", "晨跑"},
                                     {"content", "五公里"},
                                     {"mood", "happy"},
                                     {"weather", "windy"},
                                     {"createDate", "2024-03-05T08:09:10"},
                                     {"updateDate", "2024-03-05T08:09:10"}}));
        QCOMPARE(rowTitles(), (QStringList{"晨跑", "older"}));
        QCOMPARE(model()->index(0, 0).data(LocalDiaryModel::DateRole).toString(),
                 QStringLiteral("2024-03-05 08:09"));
        QCOMPARE(model()->index(0, 0).data(LocalDiaryModel::EmojiRole).toString(),
                 QStringLiteral("\U0001F60A \U0001F4A8"));
        QCOMPARE(toasts.texts(), QStringList{"已保存"});
    }

    void blankEntryIsNotSaved()
    {
        ToastWatch toasts(page.get());
        QVERIFY(runEditor(
            [&] { page->showDiaryEditor(QJsonObject()); },
            [](QDialog *dialog) {
                dialog->findChild<QLineEdit *>("diaryTitleEdit")->setText(QStringLiteral("   "));
                dialog->findChild<QPlainTextEdit *>()->setPlainText(QStringLiteral(" \n "));
                QTest::mouseClick(button(dialog, "diarySaveButton"), Qt::LeftButton);
                // A refused save leaves the editor open with its text, and it has to be closed by
                // hand for runEditor() to finish.
                QVERIFY(dialog->isVisible());
                dialog->reject();
            }));
        QCOMPARE(toasts.texts(), QStringList{"请输入标题或内容"});
        // init() removed the file, so its absence shows that the refused save wrote nothing at
        // all, not even an empty array.
        QVERIFY(!QFileInfo::exists(path()));
    }

    // Opened from its row: the edit keeps the id, the creation date, the place in the file and
    // in the list, and a stored mood the editor does not offer.
    void editFromTheList()
    {
        writeArray(path(), {entry("1", "first", "", "2024-01-01T10:00:00"),
                            entry("2", "second", "旧的", "2024-01-02T10:00:00", "sleepy"),
                            entry("3", "third", "", "2024-01-03T10:00:00")});
        page->reload();
        QCOMPARE(rowTitles(), (QStringList{"third", "second", "first"}));
        // The entry to edit is the middle one, at index 1 in the file and in the list alike. Had
        // the save moved it to either end, one of the two order checks below would fail.
        QVERIFY(runEditor([&] { clickRow(1); },
                          [](QDialog *dialog) {
                              QCOMPARE(dialog->windowTitle(), QStringLiteral("编辑日记"));
                              QCOMPARE(dialog->findChild<QPlainTextEdit *>()->toPlainText(),
                                       QStringLiteral("旧的"));
                              // "sleepy" has no button, so none may be checked. Saving without a
                              // choice must then write the stored mood back, and not a default
                              // one.
                              for (const QString &key : localdiary::moodKeys())
                                  QVERIFY(!button(dialog, ("mood_" + key).toLatin1())->isChecked());
                              dialog->findChild<QLineEdit *>("diaryTitleEdit")
                                  ->setText(QStringLiteral("second, edited"));
                              QTest::mouseClick(button(dialog, "diarySaveButton"), Qt::LeftButton);
                          }));
        const QJsonArray stored = readArray(path());
        QCOMPARE(stored.size(), 3);
        const QJsonObject edited = stored.at(1).toObject();
        QCOMPARE(edited.value("id").toString(), QStringLiteral("2"));
        QCOMPARE(edited.value("title").toString(), QStringLiteral("second, edited"));
        QCOMPARE(edited.value("createDate").toString(), QStringLiteral("2024-01-02T10:00:00"));
        QCOMPARE(edited.value("updateDate").toString(), QStringLiteral("2024-03-05T08:09:10"));
        QCOMPARE(edited.value("mood").toString(), QStringLiteral("sleepy"));
        QCOMPARE(rowTitles(), (QStringList{"third", "second, edited", "first"}));
    }

    // The cards act as buttons: a hand over a card, not below the last; a press on one card
    // released on another opens neither, and a press and release on one card opens it.
    void cardsActAsButtons()
    {
        writeArray(path(), {entry("1", "first", "", "2024-01-01T10:00:00"),
                            entry("2", "second", "", "2024-01-02T10:00:00")});
        page->reload();
        QSignalSpy opened(page->delegate(), &LocalDiaryDelegate::openClicked);
        QSignalSpy deleted(page->delegate(), &LocalDiaryDelegate::deleteClicked);
        QWidget *viewport = list()->viewport();
        QTest::mouseMove(viewport, rowRect(0).center());
        TRY_COMPARE(viewport->cursor().shape(), Qt::PointingHandCursor);
        // Twenty pixels under the last card is still inside the viewport but on no row, so the
        // hand has to change back to the arrow.
        QTest::mouseMove(viewport, QPoint(rowRect(1).center().x(), rowRect(1).bottom() + 20));
        TRY_COMPARE(viewport->cursor().shape(), Qt::ArrowCursor);

        QTest::mousePress(viewport, Qt::LeftButton, {}, rowRect(0).center());
        QTest::mouseMove(viewport, rowRect(1).center());
        QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowRect(1).center());
        QCOMPARE(opened.count(), 0);
        QCOMPARE(deleted.count(), 0);

        QVERIFY(runEditor(
            [&] {
                QTest::mousePress(viewport, Qt::LeftButton, {}, rowRect(1).center());
                QTest::mouseRelease(viewport, Qt::LeftButton, {}, rowRect(1).center());
            },
            [](QDialog *dialog) { dialog->reject(); }));
        QCOMPARE(opened.count(), 1);
        // Row 1 holds the older entry, id "1". The id shows that the signal carries the card that
        // was clicked and not the one pressed earlier in the test.
        QCOMPARE(opened.at(0).at(0).toJsonObject().value("id").toString(), QStringLiteral("1"));
        QCOMPARE(deleted.count(), 0);
    }

    // Deleted in the meantime (another window, another copy of the program): not re-created, and
    // the user is told instead of "已保存".
    void savingAnEntryDeletedMeanwhile()
    {
        writeArray(path(), {entry("1", "gone soon", "", "2024-01-01T10:00:00"),
                            entry("2", "stays", "", "2024-01-02T10:00:00")});
        page->reload();
        ToastWatch toasts(page.get());
        const QJsonArray remaining{entry("2", "stays", "", "2024-01-02T10:00:00")};
        QVERIFY(runEditor([&] { clickRow(1); },
                          [&](QDialog *dialog) {
                              // The file changes while the editor is open, after it was filled
                              // from the old list. The save has to look for the id in the file as
                              // it is now; working from the list read earlier, it would find "1"
                              // and write it back.
                              writeArray(path(), remaining);
                              QTest::mouseClick(button(dialog, "diarySaveButton"), Qt::LeftButton);
                              QVERIFY(!dialog->isVisible());
                          }));
        QCOMPARE(readArray(path()), remaining);
        QCOMPARE(toasts.texts(), QStringList{"这篇日记已不存在"});
        QCOMPARE(rowTitles(), QStringList{"stays"});
    }

    void deleteFromTheList_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<QStringList>("left");
        QTest::addColumn<QStringList>("toasts");
        QTest::newRow("Yes") << int(QMessageBox::Yes) << QStringList{"b", "(无标题)"}
                             << QStringList{"已删除"};
        QTest::newRow("No") << int(QMessageBox::No) << QStringList{"b", "a", "(无标题)"}
                            << QStringList{};
    }
    void deleteFromTheList()
    {
        QFETCH(int, answer);
        // The fetched column hides the field of the same name, so the field, which the question
        // callback reads, needs `this->`.
        this->answer = answer;
        writeArray(path(), {entry("1", "a", "", "2024-01-01T10:00:00"), QJsonValue(true),
                            entry("2", "b", "", "2024-01-02T10:00:00")});
        page->reload();
        ToastWatch toasts(page.get());
        // The link lies inside the card, and a click on the card opens the editor. This driver
        // counts any editor that the click on the link brings up as well; there must be none.
        ModalDriver editor([](QDialog *dialog) { dialog->reject(); });
        // The rows are b, a and the placeholder for the value that is not an object, so row 1 is
        // "a".
        clickDelete(1);
        TRY_COMPARE(questions, QStringList{"确定删除这篇日记吗？"});
        QTest::qWait(20);
        QCOMPARE(editor.opened, 0);
        QTEST(rowTitles(), "left");
        QTEST(toasts.texts(), "toasts");
        // The element that is not an object is still in the file.
        QVERIFY(readArray(path()).contains(QJsonValue(true)));
    }

    void deleteFromTheEditor()
    {
        writeArray(path(), {entry("1", "a", "", "2024-01-01T10:00:00")});
        page->reload();
        ToastWatch toasts(page.get());
        QVERIFY(runEditor([&] { clickRow(0); },
                          [](QDialog *dialog) {
                              QTest::mouseClick(button(dialog, "diaryDeleteButton"),
                                                Qt::LeftButton);
                              QVERIFY(!dialog->isVisible());
                              QCOMPARE(dialog->result(), int(QDialog::Accepted));
                          }));
        QCOMPARE(questions, QStringList{"确定删除这篇日记吗？"});
        QCOMPARE(readArray(path()), QJsonArray());
        // Deleting from the editor shows no toast, unlike the same delete from the list, which
        // reports "已删除".
        QCOMPARE(toasts.texts(), QStringList());
        QCOMPARE(rowTitles(), QStringList{"还没有日记，点击右上角写一篇吧"});
    }

    // A file that cannot be read is moved aside whole, and the next save starts a new one.
    void unreadableFileIsKeptAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // Two ways to be unusable: text that breaks off and does not parse, and valid JSON whose
        // top level is not an array. Both must be set aside, not read as an empty diary that the
        // next save would overwrite.
        QTest::newRow("not JSON") << QByteArray("[{\"id\":\"1\",");
        QTest::newRow("an object") << QByteArray("{\"id\":\"1\"}");
    }
    void unreadableFileIsKeptAside()
    {
        QFETCH(QByteArray, content);
        writeBytes(path(), content);
        page->reload();
        QCOMPARE(rowTitles(), QStringList{"还没有日记，点击右上角写一篇吧"});
        const QStringList aside =
            QDir(paths::appDataDir()).entryList({QFileInfo(path()).fileName() + ".unreadable-*"});
        QCOMPARE(aside.size(), 1);
        QFile kept(paths::appDataDir() + QLatin1Char('/') + aside.first());
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), content);
        QVERIFY(runEditor([&] { page->showDiaryEditor(QJsonObject()); },
                          [](QDialog *dialog) {
                              dialog->findChild<QLineEdit *>("diaryTitleEdit")->setText("新");
                              QTest::mouseClick(button(dialog, "diarySaveButton"), Qt::LeftButton);
                          }));
        QCOMPARE(readArray(path()).size(), 1);
        // The copy must outlast the save as well, since it is now the only place that holds the
        // old content.
        QVERIFY(QFileInfo::exists(kept.fileName()));
    }

    // A FIFO, a folder or a file past the size cap in the diary's place: the page opens at once
    // on an empty list, the thing is moved aside unread and the user is told once where it went.
    void hostileFileKeptAsideAndTold_data()
    {
        QTest::addColumn<QString>("what");
        QTest::newRow("FIFO") << "fifo";
        QTest::newRow("folder") << "folder";
        QTest::newRow("17 MiB of diaries") << "large";
    }
    void hostileFileKeptAsideAndTold()
    {
        QFETCH(QString, what);
        // mkfifo() and mkdir() do not create missing parent folders; only the "large" case,
        // through writeBytes(), would do that by itself.
        QDir().mkpath(paths::appDataDir());
        if (what == "fifo")
            QVERIFY(::mkfifo(QFile::encodeName(path()).constData(), 0600) == 0);
        else if (what == "folder")
            QVERIFY(QDir().mkdir(path()));
        else
            writeArray(path(), {entry("1", "大", QString(17 * 1024 * 1024, 'x'), "2024-01-01")});
        ToastWatch toasts(page.get());
        page->reload();
        QCOMPARE(rowTitles(), QStringList{"还没有日记，点击右上角写一篇吧"});
        const QDir data(paths::appDataDir());
        // Qt counts a FIFO as a system file and leaves it out of a listing unless QDir::System is
        // given.
        const QStringList aside = data.entryList({QFileInfo(path()).fileName() + ".unreadable-*"},
                                                 QDir::AllEntries | QDir::System);
        QCOMPARE(aside.size(), 1);
        const QString kept = data.filePath(aside.first());
        QCOMPARE(toasts.texts(), QStringList{"日记文件无法读取，已另存为 " + kept});
        // By now nothing is left at the diary's path, so a second read finds no file and has
        // nothing to tell.
        page->reload();
        QCOMPARE(toasts.texts().size(), 1);
        // Removed here because init() would not manage it: its listing passes over a FIFO, and
        // QFile::remove() does not delete a folder.
        QVERIFY(QFileInfo(kept).isDir() ? QDir(kept).removeRecursively() : QFile::remove(kept));
    }

    // The data folder's place taken by a file: nothing can be written there.
    void unwritableFolder()
    {
        const QString dataDir = paths::appDataDir();
        const QString saved = dataDir + ".saved";
        QVERIFY(!QFileInfo::exists(dataDir) || QDir().rename(dataDir, saved));
        writeBytes(dataDir, "not a folder");
        ToastWatch toasts(page.get());
        QVERIFY(runEditor([&] { page->showDiaryEditor(QJsonObject()); },
                          [](QDialog *dialog) {
                              dialog->findChild<QLineEdit *>("diaryTitleEdit")->setText("标题");
                              QTest::mouseClick(button(dialog, "diarySaveButton"), Qt::LeftButton);
                              // The text stays for another try.
                              QVERIFY(dialog->isVisible());
                              dialog->reject();
                          }));
        // The data folder is put back before the toasts are compared. A failed comparison leaves
        // the test at once, and the later tests would then find a plain file in the folder's
        // place.
        QFile::remove(dataDir);
        QVERIFY(!QFileInfo::exists(saved) || QDir().rename(saved, dataDir));
        QCOMPARE(toasts.texts(), QStringList{"日记保存失败，请检查磁盘后重试"});
    }

    // A full disk: the delete is not reported done, and the file and the list keep the entry.
    void failedDeleteWrite()
    {
        const QJsonArray diaries{entry("1", "a", "", "2024-01-01T10:00:00"),
                                 entry("2", "b", "", "2024-01-02T10:00:00")};
        writeArray(path(), diaries);
        page->reload();
        ToastWatch toasts(page.get());
        {
            // Eight bytes are too few for the entry that remains after the delete. Two entries are
            // needed for this: with one, the new content would be an empty array, which fits
            // within the limit.
            FileSizeLimit full(8);
            clickDelete(0);
            TRY_COMPARE(questions.size(), 1);
            QVERIFY(runEditor([&] { clickRow(0); },
                              [](QDialog *dialog) {
                                  QTest::mouseClick(button(dialog, "diaryDeleteButton"),
                                                    Qt::LeftButton);
                                  QVERIFY(dialog->isVisible());
                                  dialog->reject();
                              }));
        }
        // One toast for the link in the list and one for the editor's button: both paths report
        // the failure in the same words.
        QCOMPARE(toasts.texts(), QStringList(2, "日记删除失败，请检查磁盘后重试"));
        QCOMPARE(readArray(path()), diaries);
        QCOMPARE(rowTitles(), (QStringList{"b", "a"}));
    }

    void screenshots()
    {
        writeArray(path(),
                   {entry("1", "周末爬山",
                          "山顶的风很大，云从脚下流过。下山的时候腿已经软了，"
                          "但看到夕阳的那一刻觉得一切都值得。晚上吃了一大碗面。",
                          "2024-03-02T18:30:00", "happy", "windy"),
                    entry("2", "", "只写了几句话", "2024-03-03T21:05:00", "neutral", "cloudy"),
                    entry("3", "雨天", "", "2024-03-04T07:45:00", "sad", "rainy")});
        page->reload();
        QCoreApplication::processEvents();
        const QImage shot = saveScreenshot(page.get(), "local-diary-list");
        const auto *write = page->findChild<QPushButton *>("writeLocalDiaryButton");
        QCOMPARE(colorAt(shot, page.get(), write, write->width() / 2, 3), QColor("#8A6A4A"));
        QCOMPARE(colorAt(shot, page.get(), page.get(), 2, page->height() - 2), QColor("#13151b"));

        QImage editorShot;
        // Newest first, row 2 is the hike of 2 March, the entry stored as happy and windy, which
        // is why mood_happy must be checked.
        QVERIFY(runEditor([&] { clickRow(2); },
                          [&](QDialog *dialog) {
                              dialog->adjustSize();
                              QCoreApplication::processEvents();
                              editorShot = saveScreenshot(dialog, "local-diary-editor");
                              auto *happy = button(dialog, "mood_happy");
                              QVERIFY(happy->isChecked());
                              // Row 0 of the button is its top border, which takes this colour
                              // when the button is checked.
                              QCOMPARE(colorAt(editorShot, dialog, happy, happy->width() / 2, 0),
                                       QColor("#4d7cff"));
                              // Every mood and weather in colour, not a black glyph on
                              // the dark button.
                              for (QPushButton *choice : dialog->findChildren<QPushButton *>()) {
                                  // The mood and weather buttons carry this property. Others, such
                                  // as save and delete, have no emoji to look for and are passed
                                  // over.
                                  if (!choice->property("choice").toBool())
                                      continue;
                                  QVERIFY2(colourful(editorShot, dialog, choice),
                                           qPrintable(choice->objectName()));
                              }
                              auto *title = dialog->findChild<QLineEdit *>("diaryTitleEdit");
                              QCOMPARE(colorAt(editorShot, dialog, title, title->width() / 2,
                                               title->height() / 2),
                                       QColor("#13151b"));
                              dialog->reject();
                          }));
        // The editor's picture is taken inside the driver's function, so a null image means the
        // function never got that far.
        QVERIFY(!editorShot.isNull());
    }

    // The list is rebuilt from the file at every keystroke of the search.
    void listOfTwoThousand_data()
    {
        QTest::addColumn<QString>("keyword");
        QTest::addColumn<bool>("laidOut");
        QTest::newRow("no keyword") << QString() << false;
        QTest::newRow("keyword") << QStringLiteral("第7") << false;
        // With the view's layout of the rows, as the next paint does it.
        QTest::newRow("no keyword, laid out") << QString() << true;
        QTest::newRow("keyword, laid out") << QStringLiteral("第7") << true;
    }
    void listOfTwoThousand()
    {
        QFETCH(QString, keyword);
        QFETCH(bool, laidOut);
        QJsonArray diaries;
        // The entries lie an hour apart, so no two share a date and the sort has all 2,000 to
        // order. The keyword "第7" fits the numbers that start with 7: 7, 70 to 79 and 700 to 799,
        // 111 entries in all.
        for (int i = 0; i < 2000; ++i)
            diaries.append(entry(QString::number(i), QStringLiteral("第%1篇").arg(i),
                                 QStringLiteral("今天的内容，第%1段文字。").repeated(4).arg(i),
                                 QDateTime(QDate(2023, 1, 1), QTime(8, 0))
                                     .addSecs(qint64(i) * 3600)
                                     .toString("yyyy-MM-ddTHH:mm:ss")));
        writeArray(path(), diaries);
        QBENCHMARK
        {
            page->loadLocalDiaryList(keyword);
            if (laidOut)
                list()->doItemsLayout();
        }
        // A list with nothing to show still has its one hint row, so only a count above 1 proves
        // that entries were loaded.
        QVERIFY(model()->rowCount() > 1);
    }
};

NUVARIN_TEST_MAIN(TestLocalDiary)
#include "tst_localdiary.moc"
