/*
 * Sends key, mouse and drag events to a ChatInputWidget and checks its text, its pending images,
 * its signals and the preview strip. The send setting and the clipboard outlive a test, so both
 * are reset before each data row gets a new box. Pictures come in through the clipboard and Ctrl+V
 * or through a drop, and are then compared with the thumbnails. The helpers reach the widget's
 * insides through child types, an object name and the × on the buttons, so a change to that
 * structure breaks them even if the box behaves as before.
 */
#include "support/Screenshot.h"
#include "support/TestMain.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/InputRules.h"

#include <QClipboard>
#include <QDropEvent>
#include <QLabel>
#include <QMimeData>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QUrl>
#include <QVBoxLayout>

// Lets the enum be stored in a QVariant, which the Outcome column of enterKeys and its QFETCH
// need.
Q_DECLARE_METATYPE(inputrules::EnterOutcome)

// The composer as the user meets it: Enter by the send setting, "@", paste and drop of pictures
// and files, and the strip of images waiting to be sent.
class TestChatInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void enterKeys_data();
    void enterKeys();
    void atSignInsertsHalfWidthThenAsks_data();
    void atSignInsertsHalfWidthThenAsks();
    void paste_data();
    void paste();
    void ctrlShiftVIsNotSpecial();
    void dropOfAnImageAndFiles_data();
    void dropOfAnImageAndFiles();
    void dragEnterAcceptsFilesAndPictures_data();
    void dragEnterAcceptsFilesAndPictures();
    void stripShowsImagesInSendOrder();
    void removeButtonsAndStripVisibility();
    void clearEmptiesTextAndImages();
    void insertTextGoesToTheCursor();
    void screenshot();

private:
    QTextEdit *edit() const { return input->findChild<QTextEdit *>(); }
    // Found by object name, since a plain QWidget has no type to tell it by.
    QWidget *strip() const { return input->findChild<QWidget *>(QStringLiteral("previewStrip")); }
    QList<QPushButton *> removeButtons() const;
    QList<QColor> stripColours() const;
    void pasteImage(const QColor &color);

    // Gives the drop and drag tests paths to offer. No file is created there, as the box is only
    // asked to hand on the paths.
    QTemporaryDir files;
    // Deleted by cleanup; screenshot lends it to a host for a while and must take it back.
    ChatInputWidget *input = nullptr;
};

namespace {

using Outcome = inputrules::EnterOutcome;

// Sees only the Enter keys the input box let through to its editor.
class KeyProbe : public QObject
{
public:
    int keys = 0;
    // Returns false so that the event goes on to the editor: the probe counts without changing
    // what happens.
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            keys += key == Qt::Key_Return || key == Qt::Key_Enter ? 1 : 0;
        }
        return false;
    }
};

// One colour throughout, so a single pixel identifies the picture even after it is scaled to a
// thumbnail.
QImage filled(const QColor &color, QSize size = QSize(40, 30))
{
    QImage image(size, QImage::Format_ARGB32);
    image.fill(color);
    return image;
}

// An object given to deleteLater remains a child of its parent until its DeferredDelete event is
// handled. This handles these events at once, so that findChildren no longer returns removed
// thumbnails.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace

void TestChatInput::initTestCase()
{
    // The default settings store needs both names before it reads or writes anything.
    QCoreApplication::setOrganizationName(QStringLiteral("brellon"));
    QCoreApplication::setApplicationName(QStringLiteral("Nuvarin"));
    QVERIFY(files.isValid());
}

void TestChatInput::init()
{
    // enterKeys has rows for an absent setting; a value left by an earlier row would turn them
    // into something else.
    QSettings().remove(QStringLiteral("send/withEnter"));
    QGuiApplication::clipboard()->clear();
    input = new ChatInputWidget;
    input->resize(520, 200);
    input->show();
    QVERIFY(QTest::qWaitForWindowExposed(input));
}

void TestChatInput::cleanup()
{
    delete input;
    input = nullptr;
    // Leaves no pending deletion of this box's children for the next data row.
    flushDeletes();
}

// Returns the strip's × buttons from left to right, one for each thumbnail. Pending deletions are
// handled first, so a button just removed is not counted. The sort is needed because findChildren
// follows the object tree and not the layout.
QList<QPushButton *> TestChatInput::removeButtons() const
{
    flushDeletes();
    QList<QPushButton *> buttons;
    for (QPushButton *button : strip()->findChildren<QPushButton *>()) {
        if (button->text() == QStringLiteral("×"))
            buttons.append(button);
    }
    std::sort(buttons.begin(), buttons.end(), [](QPushButton *a, QPushButton *b) {
        // Each button sits beside its thumbnail in a parent of its own, so the buttons' own x()
        // values cannot be compared. Mapped to the window, they share one origin.
        return a->mapTo(a->window(), QPoint()).x() < b->mapTo(b->window(), QPoint()).x();
    });
    return buttons;
}

// The thumbnails' colours from left to right.
QList<QColor> TestChatInput::stripColours() const
{
    QList<QColor> colours;
    for (QPushButton *button : removeButtons()) {
        // The button and its thumbnail share a parent, which leads from one to the other.
        const QLabel *thumb = button->parentWidget()->findChild<QLabel *>();
        const QImage picture = thumb->pixmap().toImage();
        // The centre is taken because the picture need not fill the thumbnail up to its edges.
        colours.append(picture.pixelColor(picture.width() / 2, picture.height() / 2));
    }
    return colours;
}

void TestChatInput::pasteImage(const QColor &color)
{
    QGuiApplication::clipboard()->setImage(filled(color));
    QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);
}

// Crosses six key combinations with three states of the setting, which makes 18 rows. An absent
// setting has the same expected outcome as true.
void TestChatInput::enterKeys_data()
{
    // A QVariant and not a bool, because an invalid one stands for the absent setting.
    QTest::addColumn<QVariant>("setting");
    QTest::addColumn<int>("key");
    QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
    QTest::addColumn<Outcome>("outcome");

    const Qt::KeyboardModifiers none = Qt::NoModifier;
    const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
    const Qt::KeyboardModifiers shift = Qt::ShiftModifier;
    const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;
    const Qt::KeyboardModifiers alt = Qt::AltModifier;
    struct Key
    {
        const char *name;
        int key;
        Qt::KeyboardModifiers modifiers;
        Outcome withEnter;     // setting absent or true
        Outcome withCtrlEnter; // setting false
    };
    // Ctrl outweighs Shift: Ctrl+Shift+Enter has the same outcomes as Ctrl+Enter. Alt and the
    // keypad modifier change nothing compared with plain Enter, while Shift alone leaves the key
    // to the editor under both settings.
    const Key keys[] = {
        {"Enter", Qt::Key_Return, none, Outcome::Send, Outcome::EditorDefault},
        {"keypad Enter", Qt::Key_Enter, keypad, Outcome::Send, Outcome::EditorDefault},
        {"Ctrl+Enter", Qt::Key_Return, ctrl, Outcome::InsertNewline, Outcome::Send},
        {"Shift+Enter", Qt::Key_Return, shift, Outcome::EditorDefault, Outcome::EditorDefault},
        {"Ctrl+Shift+Enter", Qt::Key_Return, ctrlShift, Outcome::InsertNewline, Outcome::Send},
        {"Alt+Enter", Qt::Key_Return, alt, Outcome::Send, Outcome::EditorDefault},
    };
    for (const Key &k : keys) {
        QTest::addRow("absent, %s", k.name) << QVariant() << k.key << k.modifiers << k.withEnter;
        QTest::addRow("true, %s", k.name) << QVariant(true) << k.key << k.modifiers << k.withEnter;
        QTest::addRow("false, %s", k.name)
            << QVariant(false) << k.key << k.modifiers << k.withCtrlEnter;
    }
}

// Tests the rule by itself, then the same case through the widget with a real key event.
void TestChatInput::enterKeys()
{
    QFETCH(QVariant, setting);
    QFETCH(int, key);
    QFETCH(Qt::KeyboardModifiers, modifiers);
    QFETCH(Outcome, outcome);

    QCOMPARE(inputrules::enterOutcome(setting, modifiers), outcome);

    // The box already exists at this point, so the row passes only if the box reads the setting
    // after its construction. For an absent setting nothing is written, as init has removed the
    // key.
    if (setting.isValid())
        QSettings().setValue(QStringLiteral("send/withEnter"), setting);
    // The probe runs after the box's filter, so it sees only the keys the box let through.
    KeyProbe probe;
    // Qt calls the filter installed last first. The box's own filter is therefore taken off and
    // put back after the probe.
    edit()->removeEventFilter(input);
    edit()->installEventFilter(&probe);
    edit()->installEventFilter(input);
    input->setPlainText(QStringLiteral("ab"));
    edit()->moveCursor(QTextCursor::End);
    QSignalSpy sent(input, &ChatInputWidget::returnPressed);

    QTest::keyClick(edit(), Qt::Key(key), modifiers);

    // Each outcome shows in a different place: Send in the signal, EditorDefault in the probe, and
    // InsertNewline in the text while both counts stay 0.
    QCOMPARE(sent.count(), outcome == Outcome::Send ? 1 : 0);
    QCOMPARE(probe.keys, outcome == Outcome::EditorDefault ? 1 : 0);
    // Sending leaves the text in the box; returnPressed does not clear it.
    if (outcome == Outcome::Send)
        QCOMPARE(input->toPlainText(), QStringLiteral("ab"));
    if (outcome == Outcome::InsertNewline)
        QCOMPARE(input->toPlainText(), QStringLiteral("ab\n"));
}

void TestChatInput::atSignInsertsHalfWidthThenAsks_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("half-width") << QStringLiteral("@");
    QTest::newRow("full-width") << QStringLiteral("＠");
}

void TestChatInput::atSignInsertsHalfWidthThenAsks()
{
    QFETCH(QString, typed);
    input->setPlainText(QStringLiteral("hi "));
    edit()->moveCursor(QTextCursor::End);
    QString textWhenAsked;
    int asked = 0;
    // Keeps the text as it stands when the signal comes, which proves that the sign was inserted
    // before the box asked.
    connect(input, &ChatInputWidget::atPressed, this, [&] {
        ++asked;
        textWhenAsked = input->toPlainText();
    });

    // The key code is unknown and only the event's text holds the sign, so the box has to go by
    // the text.
    QTest::sendKeyEvent(QTest::Press, edit(), Qt::Key_unknown, typed, Qt::NoModifier);

    QCOMPARE(input->toPlainText(), QStringLiteral("hi @"));
    QCOMPARE(asked, 0); // one turn of the event loop later
    TRY_COMPARE(asked, 1);
    QCOMPARE(textWhenAsked, QStringLiteral("hi @"));
    // Gives a second signal time to arrive before the count is checked again.
    QTest::qWait(20);
    QCOMPARE(asked, 1);
}

// The first three columns are what the clipboard offers, the last three what the box must make of
// it. An image wins over files, and local files win over text; a web link alone is left to the
// editor as text.
void TestChatInput::paste_data()
{
    QTest::addColumn<QVariant>("image");
    QTest::addColumn<QStringList>("urls");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("pending");
    QTest::addColumn<QStringList>("filesSent");
    QTest::addColumn<QString>("textAfter");

    const QString a = QStringLiteral("/tmp/nuvarin-paste/a.txt");
    // The space in the name checks that a path survives the way into a URL and back.
    const QString b = QStringLiteral("/tmp/nuvarin-paste/b 2.pdf");
    const QString web = QStringLiteral("https://example.com/page?q=1");
    QTest::newRow("image") << QVariant(filled(Qt::red)) << QStringList() << QString() << 1
                           << QStringList() << QString();
    // The paths are offered as text as well, and the empty last column demands that they are not
    // inserted too.
    QTest::newRow("two local files")
        << QVariant()
        << QStringList{QUrl::fromLocalFile(a).toString(), QUrl::fromLocalFile(b).toString()}
        << QString(a + "\n" + b) << 0 << QStringList{a, b} << QString();
    QTest::newRow("web link pastes as text")
        << QVariant() << QStringList{web} << web << 0 << QStringList() << web;
    // One local file is enough to treat the paste as files; the web link beside it is neither sent
    // nor inserted.
    QTest::newRow("web link beside a local file")
        << QVariant() << QStringList{web, QUrl::fromLocalFile(a).toString()} << QString() << 0
        << QStringList{a} << QString();
    QTest::newRow("plain text") << QVariant() << QStringList() << QStringLiteral("你好 world") << 0
                                << QStringList() << QStringLiteral("你好 world");
    QTest::newRow("image beside files takes the image")
        << QVariant(filled(Qt::blue)) << QStringList{QUrl::fromLocalFile(a).toString()} << QString()
        << 1 << QStringList() << QString();
}

void TestChatInput::paste()
{
    QFETCH(QVariant, image);
    QFETCH(QStringList, urls);
    QFETCH(QString, text);
    QFETCH(int, pending);
    QFETCH(QStringList, filesSent);
    QFETCH(QString, textAfter);

    auto *data = new QMimeData;
    // Parts that the row leaves empty are not set at all, so the clipboard does not report a
    // format without content.
    if (image.isValid())
        data->setImageData(image);
    QList<QUrl> urlList;
    for (const QString &url : urls)
        urlList.append(QUrl(url));
    if (!urlList.isEmpty())
        data->setUrls(urlList);
    if (!text.isEmpty())
        data->setText(text);
    // The clipboard takes ownership of the data, so it is not deleted here and may not be touched
    // afterwards.
    QGuiApplication::clipboard()->setMimeData(data);
    QSignalSpy images(input, &ChatInputWidget::imagePasted);
    QSignalSpy dropped(input, &ChatInputWidget::fileDropped);

    QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier);

    QCOMPARE(input->pendingImages().size(), pending);
    QCOMPARE(images.count(), pending);
    QStringList sent;
    // Collects one path per signal, so the comparison covers the number of files and their order.
    for (const auto &args : dropped)
        sent.append(args.at(0).toString());
    QCOMPARE(sent, filesSent);
    QCOMPARE(input->toPlainText(), textAfter);
    QCOMPARE(strip()->isVisible(), pending > 0);
    // The first pixel must match the source, which tells the pasted picture from any other.
    if (pending) {
        QCOMPARE(input->pendingImages().first().toImage().pixelColor(0, 0),
                 image.value<QImage>().pixelColor(0, 0));
    }
}

// The same picture that Ctrl+V would take is ignored once Shift is held as well.
void TestChatInput::ctrlShiftVIsNotSpecial()
{
    QGuiApplication::clipboard()->setImage(filled(Qt::red));
    QSignalSpy images(input, &ChatInputWidget::imagePasted);
    QTest::keyClick(edit(), Qt::Key_V, Qt::ControlModifier | Qt::ShiftModifier);
    QCOMPARE(images.count(), 0);
    QVERIFY(input->pendingImages().isEmpty());
}

void TestChatInput::dropOfAnImageAndFiles_data()
{
    QTest::addColumn<bool>("ontoEditor");
    QTest::newRow("onto the box") << false;
    QTest::newRow("onto the editor") << true;
}

// Sends a drag enter and a drop by hand, once to the box and once to the editor's viewport. Both
// ways must give the same result, so the editor may not keep the drop for itself.
void TestChatInput::dropOfAnImageAndFiles()
{
    QFETCH(bool, ontoEditor);
    const QString a = files.filePath(QStringLiteral("report.docx"));
    const QString b = files.filePath(QStringLiteral("photo.png"));
    QMimeData data;
    data.setImageData(filled(Qt::green));
    // The web link stands between the two files: it must be skipped without ending the list or
    // changing the files' order.
    data.setUrls({QUrl::fromLocalFile(a), QUrl(QStringLiteral("https://example.com/x")),
                  QUrl::fromLocalFile(b)});
    // File managers also offer the paths as text, which the editor alone would insert.
    data.setText(a + QLatin1Char('\n') + b);
    QSignalSpy images(input, &ChatInputWidget::imagePasted);
    QSignalSpy dropped(input, &ChatInputWidget::fileDropped);
    // Drops on the editor arrive at its viewport.
    QWidget *receiver = ontoEditor ? edit()->viewport() : static_cast<QWidget *>(input);

    const QPoint at = receiver->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &enter);
    QVERIFY(enter.isAccepted());
    QDropEvent drop(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(receiver, &drop);

    QVERIFY(drop.isAccepted());
    // A drop takes the image and the files together, while a paste that offers both takes the
    // image alone.
    QCOMPARE(images.count(), 1);
    QCOMPARE(input->pendingImages().size(), 1);
    QCOMPARE(dropped.count(), 2);
    QCOMPARE(dropped.at(0).at(0).toString(), a);
    QCOMPARE(dropped.at(1).at(0).toString(), b);
    QVERIFY(input->toPlainText().isEmpty());
    QVERIFY(strip()->isVisible());
}

void TestChatInput::dragEnterAcceptsFilesAndPictures_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("files") << "files" << true;
    QTest::newRow("picture") << "picture" << true;
    QTest::newRow("text") << "text" << false;
}

void TestChatInput::dragEnterAcceptsFilesAndPictures()
{
    QFETCH(QString, kind);
    QFETCH(bool, accepted);
    QMimeData data;
    if (kind == "files")
        data.setUrls({QUrl::fromLocalFile(files.filePath("a.txt"))});
    else if (kind == "picture")
        data.setImageData(filled(Qt::red));
    else
        data.setText("words");
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    // Starts from a refused event, so an accepted one can only come from the box.
    enter.setAccepted(false);
    QApplication::sendEvent(input, &enter);
    QCOMPARE(enter.isAccepted(), accepted);
}

void TestChatInput::stripShowsImagesInSendOrder()
{
    QVERIFY(!strip()->isVisible());
    pasteImage(Qt::red);
    pasteImage(Qt::green);
    pasteImage(Qt::blue);
    QCOMPARE(input->pendingImages().size(), 3);
    QVERIFY(strip()->isVisible());
    // The parentheses around the list keep the commas in its braces from being read as further
    // macro arguments.
    QCOMPARE(stripColours(), (QList<QColor>{Qt::red, Qt::green, Qt::blue}));
    const QList<QPushButton *> buttons = removeButtons();
    // The index property must equal the thumbnail's position, as it tells which pending image a
    // button belongs to.
    for (int i = 0; i < buttons.size(); ++i)
        QCOMPARE(buttons.at(i)->property("index").toInt(), i);
}

// Removes the middle, the last and then the only image. The buttons are looked up again after each
// click, because those found earlier may be deleted by then.
void TestChatInput::removeButtonsAndStripVisibility()
{
    pasteImage(Qt::red);
    pasteImage(Qt::green);
    pasteImage(Qt::blue);

    QTest::mouseClick(removeButtons().at(1), Qt::LeftButton);
    QCOMPARE(input->pendingImages().size(), 2);
    QVERIFY(strip()->isVisible());
    QCOMPARE(stripColours(), (QList<QColor>{Qt::red, Qt::blue}));
    // With green gone, blue moves from position 2 to 1 and its button must carry the new index;
    // the next click depends on it.
    QCOMPARE(removeButtons().at(1)->property("index").toInt(), 1);

    QTest::mouseClick(removeButtons().at(1), Qt::LeftButton);
    QCOMPARE(stripColours(), QList<QColor>{Qt::red});
    QTest::mouseClick(removeButtons().at(0), Qt::LeftButton);
    QVERIFY(input->pendingImages().isEmpty());
    QVERIFY(!strip()->isVisible());
    QVERIFY(removeButtons().isEmpty());
}

// Text and images are both present beforehand, so a clear that forgets one of them fails.
void TestChatInput::clearEmptiesTextAndImages()
{
    input->setPlainText(QStringLiteral("draft"));
    pasteImage(Qt::red);
    pasteImage(Qt::green);
    input->clear();
    QVERIFY(input->toPlainText().isEmpty());
    QVERIFY(input->pendingImages().isEmpty());
    QVERIFY(!strip()->isVisible());
}

void TestChatInput::insertTextGoesToTheCursor()
{
    input->setPlainText(QStringLiteral("ac"));
    QTextCursor cursor = edit()->textCursor();
    // Position 1 is between a and c, so inserting "[笑]b" gives "a[笑]bc"; text added at the end
    // would give a different string.
    cursor.setPosition(1);
    edit()->setTextCursor(cursor);
    // Focus is given up first, so that having it at the end proves that insertText brought it
    // back.
    edit()->clearFocus();
    input->insertText(QStringLiteral("[笑]b"));
    QCOMPARE(input->toPlainText(), QStringLiteral("a[笑]bc"));
    TRY_VERIFY(edit()->hasFocus());
}

void TestChatInput::screenshot()
{
    // On the chat page the box sits on the dark input area.
    QWidget host;
    host.setAutoFillBackground(true);
    QPalette dark = host.palette();
    dark.setColor(QPalette::Window, QColor("#13151b"));
    host.setPalette(dark);
    auto *layout = new QVBoxLayout(&host);
    layout->setContentsMargins(0, 0, 0, 0);
    // Adding the box to the layout makes host its parent.
    layout->addWidget(input);
    host.resize(520, 200);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    input->setPlainText(QStringLiteral("看看这两张图 @小王"));
    pasteImage(QColor("#ff8a3d"));
    pasteImage(QColor("#3dd6ff"));
    testsupport::settlePosted();

    const QImage shot = testsupport::saveScreenshot(&host, QStringLiteral("chatview_input"));
    QVERIFY(!shot.isNull());
    const QPushButton *remove = removeButtons().first();
    QCOMPARE(testsupport::colorAt(shot, &host, remove, 7, 2), QColor("#F53F3F"));
    const QLabel *thumb = remove->parentWidget()->findChild<QLabel *>();
    QCOMPARE(testsupport::colorAt(shot, &host, thumb, 23, 23), QColor("#ff8a3d"));
    // The pasted picture is 40 × 30, wider than high. It keeps its shape in the thumbnail, so a
    // point near the upper edge shows the background, while the one above at (23, 23) hits the
    // picture.
    QCOMPARE(testsupport::colorAt(shot, &host, thumb, 23, 2), QColor("#1a1d26"));
    // host lives on the stack and deletes its children when it goes. The box must leave it before
    // that, because cleanup deletes the box itself.
    input->setParent(nullptr);
}

NUVARIN_TEST_MAIN(TestChatInput)
#include "tst_chatinput.moc"
