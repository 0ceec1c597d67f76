// The kind unit: the kind's text and enum one to one, sizes as people read them, and what a
// file's content lets the menu and a forward do, where a peer's content never names a file on
// this machine.
#include "core/MessageKind.h"
#include "support/TestMain.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

// Lets MsgType travel through a test table as a QVariant. The fileMenuAndForward table has a
// column of this type, and the macro has to stand at global scope, ahead of the class that uses
// it.
Q_DECLARE_METATYPE(MsgType)

namespace {

// Builds content through QJsonDocument, so quoting and escaping are right and value types survive:
// 11 is written as a number and "9" as a string, a difference the file size rows depend on.
QString json(const QJsonObject &object)
{
    return QString::fromUtf8(QJsonDocument(object).toJson(QJsonDocument::Compact));
}

} // namespace

class TestMessageKind : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    // Path of an eleven-byte file on disk. Its length is checked in
    // ownFileKeepsNameAndSizeButNotThePath, and fileMenuAndForward needs the file to exist.
    QString m_file;

private slots:
    // Runs once before the other tests. The file object goes out of scope at the end, which closes
    // it, so all eleven bytes are on disk before anything asks for the size.
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_file = m_dir.filePath(QStringLiteral("mine.txt"));
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789a");
    }

    void namesMapOneToOne()
    {
        QStringList seen;
        // Casting the counter works because the kinds have to run from 0 to kMessageKindCount - 1
        // without a gap. Two kinds sharing a name would make the way back through fromName
        // ambiguous, so duplicates are caught first.
        for (int k = 0; k < kMessageKindCount; ++k) {
            const QString name = messagekind::name(MessageKind(k));
            QVERIFY2(!seen.contains(name), qPrintable(name));
            seen << name;
            QCOMPARE(messagekind::fromName(name), MessageKind(k));
        }
        // Comparing the whole list pins the spelling and also the order of the enum. Adding,
        // moving or renaming a kind fails here until the list is changed with it.
        QCOMPARE(seen, QStringList({"text", "image", "file", "audio", "video", "location", "gift",
                                    "chain", "checkin", "tip", "recall", "call"}));
        // Anything else, and a name in another case, reads as a text.
        for (const QString &other : {QString(), QStringLiteral("Image"), QStringLiteral("custom")})
            QCOMPARE(messagekind::fromName(other), MessageKind::Text);
        QCOMPARE(messagekind::fromSendType(MsgType::Image), MessageKind::Image);
        QCOMPARE(messagekind::fromSendType(MsgType::Audio), MessageKind::Audio);
        QCOMPARE(messagekind::fromSendType(MsgType(7)), MessageKind::File);
    }

    // The marker turns a message into a call only when it opens the content and its fields follow.
    // That beats a stored text, tip or unknown name, but not a stored file or image, whose content
    // may simply be a name that looks like a record.
    void callRecordsAreCallsWhateverTheyWereStoredAs_data()
    {
        QTest::addColumn<QString>("msgType");
        QTest::addColumn<QString>("content");
        QTest::addColumn<MessageKind>("kind");
        QTest::newRow("held as a text") << "text"
                                        << "[CALL_RECORD]audio|4|0" << MessageKind::Call;
        QTest::newRow("kept as a call") << "call"
                                        << "[CALL_RECORD]video|1|65" << MessageKind::Call;
        // No "|" fields follow the marker, so there is nothing to read as a call and the content
        // stays a text.
        QTest::newRow("marker without fields") << "text"
                                               << "[CALL_RECORD]audio" << MessageKind::Text;
        QTest::newRow("marker inside a text") << "text"
                                              << "see [CALL_RECORD]audio|4|0" << MessageKind::Text;
        QTest::newRow("held as a tip") << "tip"
                                       << "[CALL_RECORD]audio|4|0" << MessageKind::Call;
        QTest::newRow("a file named like one") << "file"
                                               << "[CALL_RECORD]audio|4|0" << MessageKind::File;
        QTest::newRow("a picture named like one") << "image"
                                                  << "[CALL_RECORD]audio|4|0" << MessageKind::Image;
        // No kind is called "sticker", so fromName alone would give Text; the marker has to be
        // weighed as it is for a stored text.
        QTest::newRow("unknown name") << "sticker"
                                      << "[CALL_RECORD]audio|4|0" << MessageKind::Call;
    }
    void callRecordsAreCallsWhateverTheyWereStoredAs()
    {
        QFETCH(QString, msgType);
        QFETCH(QString, content);
        QFETCH(MessageKind, kind);
        MessageInfo message;
        message.content = content;
        // The kind is settled from the stored name and the content together, and of() must then
        // give the same answer for the finished message.
        message.kind = messagekind::decide(msgType, content);
        QCOMPARE(messagekind::of(message), kind);
        if (kind == MessageKind::Call)
            QCOMPARE(messagekind::textOf(message), QStringLiteral("[通话]"));
    }

    // Units step by 1024 though they are labelled KB, MB and GB. A fraction shows one decimal, a
    // whole value shows none, and a negative count reads as zero.
    void sizesReadAsPeopleReadThem_data()
    {
        QTest::addColumn<qint64>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("nothing") << qint64(0) << "0 B";
        QTest::newRow("11 bytes") << qint64(11) << "11 B";
        QTest::newRow("a byte short of a KiB") << qint64(1023) << "1023 B";
        QTest::newRow("1 KiB") << qint64(1024) << "1 KB";
        QTest::newRow("1.5 KiB") << qint64(1536) << "1.5 KB";
        // 10199 / 1024 is about 9.96. One decimal makes that 10.0, which has to read "10" and not
        // "10.0".
        QTest::newRow("9.96 KiB rounds to 10") << qint64(10199) << "10 KB";
        QTest::newRow("48 KiB") << qint64(48 * 1024) << "48 KB";
        // 1048166 / 1024 is about 1023.6. Rounded to a whole number it would read "1024 KB", so
        // the rounded value has to move on to the next unit.
        QTest::newRow("1023.6 KiB rounds up to a MiB") << qint64(1048166) << "1 MB";
        QTest::newRow("1.2 MiB") << qint64(1258291) << "1.2 MB";
        QTest::newRow("700 MiB") << qint64(700) * 1048576 << "700 MB";
        // The product is 3221225472, past the range of a 32-bit int, so the first factor is
        // widened before the multiplication.
        QTest::newRow("3 GiB") << qint64(3) * 1073741824 << "3 GB";
        QTest::newRow("negative") << qint64(-5) << "0 B";
    }
    void sizesReadAsPeopleReadThem()
    {
        QFETCH(qint64, bytes);
        QTEST(messagekind::sizeText(bytes), "text");
    }

    // A size of -1 means that none is known, which differs from 0, the size of a file that is
    // really empty. Content that is not JSON is taken as the name itself, and a size written as a
    // string is not converted.
    void fileContentGivesNameAndSize_data()
    {
        QTest::addColumn<QString>("content");
        QTest::addColumn<QString>("name");
        QTest::addColumn<qint64>("size");
        QTest::newRow("bare name") << "a.pdf"
                                   << "a.pdf" << qint64(-1);
        QTest::newRow("attachment")
            << json({{"name", "a.pdf"}, {"size", 11}, {"url", "http://x/1"}}) << "a.pdf"
            << qint64(11);
        QTest::newRow("size not a number")
            << json({{"name", "a.pdf"}, {"size", "9"}}) << "a.pdf" << qint64(-1);
        QTest::newRow("empty file") << json({{"name", "e"}, {"size", 0}}) << "e" << qint64(0);
    }
    void fileContentGivesNameAndSize()
    {
        QFETCH(QString, content);
        QTEST(messagekind::fileName(content), "name");
        QTEST(messagekind::fileSize(content), "size");
    }

    void ownFileKeepsNameAndSizeButNotThePath()
    {
        const QString content = messagekind::ownFileContent(m_file);
        QCOMPARE(messagekind::fileName(content), QStringLiteral("mine.txt"));
        QCOMPARE(messagekind::fileSize(content), qint64(11));
        // A plain search for the word is enough to catch a key of that name, because "mine.txt"
        // does not contain it.
        QVERIFY2(!content.contains(QStringLiteral("path")), qPrintable(content));
        QCOMPARE(messagekind::ownFilePath(true, m_file), m_file);
        // Someone else's message never has a file here.
        QVERIFY(messagekind::ownFilePath(false, m_file).isEmpty());
        QVERIFY(QFile::remove(m_file));
        // Gone from the disk: no path to open or send from.
        QVERIFY(messagekind::ownFilePath(true, m_file).isEmpty());
        // Written again with the same bytes because Qt Test runs the slots in the order they are
        // declared, and the own-file row of fileMenuAndForward still needs the file.
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("0123456789a");
    }

    // What the menu offers and what a forward sends, by the content the menu holds.
    void fileMenuAndForward_data()
    {
        // The forward columns follow the offer: a row that offers nothing expects Text, empty
        // content and no path. A received attachment is sent on with its content unchanged, while
        // an own file sends its bare name and hands over the path separately.
        QTest::addColumn<QString>("content");
        QTest::addColumn<bool>("offered");
        QTest::addColumn<MsgType>("type");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<bool>("fromPath");
        const QString attachment = json({{"name", "a.zip"}, {"url", "https://h/f/1"}, {"size", 3}});
        QTest::newRow("received with an address")
            << attachment << true << MsgType::File << attachment << false;
        QTest::newRow("received without an address")
            << json({{"name", "a.zip"}}) << false << MsgType::Text << QString() << false;
        // Having an address is not enough: a file: address would point into this machine, so it
        // counts as no address at all.
        QTest::newRow("address of another scheme")
            << json({{"name", "a.zip"}, {"url", "file:///etc/passwd"}}) << false << MsgType::Text
            << QString() << false;
        QTest::newRow("own file here") << "<own>" << true << MsgType::File << "mine.txt" << true;
        QTest::newRow("nothing") << QString() << false << MsgType::Text << QString() << false;
        // A peer's attachment that names a local path is read by its address only.
        QTest::newRow("peer's path is not read") << json({{"name", "x"}, {"path", "<own>"}})
                                                 << false << MsgType::Text << QString() << false;
    }
    void fileMenuAndForward()
    {
        QFETCH(QString, content);
        QFETCH(bool, offered);
        QFETCH(MsgType, type);
        QFETCH(QString, sent);
        QFETCH(bool, fromPath);
        // The placeholder is replaced in the bare row and also inside the JSON row with a "path"
        // key. That second row therefore names a file that does exist here and must still be
        // refused.
        content.replace(QStringLiteral("<own>"), m_file);
        const messagekind::Menu menu = messagekind::menuOf(MessageKind::File, content);
        QCOMPARE(menu.forward, offered);
        QCOMPARE(menu.saveAs, offered);
        // Copy stays off for a file in every row, also when forwarding and saving are offered.
        QVERIFY(!menu.copy);
        const messagekind::Forward forward = messagekind::forwardOf(MessageKind::File, content);
        QCOMPARE(forward.type, type);
        QCOMPARE(forward.content, sent);
        QCOMPARE(forward.filePath, fromPath ? m_file : QString());
    }
};

// The class has Q_OBJECT and lives in a source file, so the moc output is included below, after
// the class definition it refers to.
NUVARIN_TEST_MAIN(TestMessageKind)
#include "tst_messagekind.moc"
