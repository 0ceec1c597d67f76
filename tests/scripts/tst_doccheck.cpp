// The design documents' check on a small planted tree: what the documents name passes while it is
// there, and each kind of name fails once the code loses it.
#include "support/ScriptRun.h"
#include "support/TestMain.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace {

using testsupport::ScriptRun;

// The script is the one in the source tree; only the tree it examines is planted.
ScriptRun runCheck(const QString &root)
{
    return testsupport::runScript(QStringLiteral(NUVARIN_SOURCE_DIR "/scripts/check-docs.sh"),
                                  root);
}

// Makes the parent folders first, since opening a file does not create them. Opening for writing
// empties an existing file, so planting a path again replaces its text. A short write counts as a
// failure.
bool plant(const QString &root, const QString &file, const QByteArray &text)
{
    const QString path = root + QLatin1Char('/') + file;
    QDir().mkpath(QFileInfo(path).path());
    QFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(text) == text.size();
}

// A store with a member declared in its header and defined in its source, a namespace's function,
// a nested enum, and documents naming them beside names the check leaves alone.
const QByteArray kStoreHeader = "#pragma once\n"
                                "class QThread;\n"
                                "class Store : public QObject\n"
                                "{\n"
                                "public:\n"
                                "    // Runs `kept` once written.\n"
                                "    void whenKept(std::function<void()> kept);\n"
                                "    enum class Trouble { None, Full };\n"
                                "    static constexpr int kQuitWaitMs = 1000;\n"
                                "};\n"
                                "namespace storesql {\n"
                                "QString rowSql();\n"
                                "}\n";
// The member's name stands here as well as in the header, so a case that takes it away has to
// change both files.
const QByteArray kStoreSource = "#include \"im/Store.h\"\n"
                                "void Store::whenKept(std::function<void()> kept) { kept(); }\n";
// The names up to `storesql::rowSql` must be found in the tree, and `im/Store.{h,cpp}` stands for
// two paths. Everything after "Not ours" must be passed over: the header does forward-declare
// QThread, yet `QThread::start` may not be reported.
const QByteArray kArchitecture =
    "# Architecture\n"
    "The store (`im/Store.h`, `im/Store.{h,cpp}`, the folder `im/`) calls `Store::whenKept()`\n"
    "and tells `Store::Trouble`; it waits `Store::kQuitWaitMs` and its rows are\n"
    "`storesql::rowSql`. Not ours: `std::function`, `Qt::UniqueConnection`, `QThread::start`.\n"
    "Not paths: `build/bin/devserver.log`, `tests/<subsystem>/tst_<topic>.cpp`,\n"
    "`ws://127.0.0.1:18080/im`, `$XDG_RUNTIME_DIR/nertc_sdk`, and/or.\n";
// A second document, so that the check has to read more than the one in docs/.
const QByteArray kContributing = "# Contributing\nThe check is `scripts/check.sh`.\n";

} // namespace

// The cases share one temporary folder, which init() empties and plants again, so no case sees
// another's change.
class TestDocCheck : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tree;

private slots:
    // Every case starts from the planted tree as it is.
    void init()
    {
        QVERIFY(m_tree.isValid());
        // This deletes the folder itself along with its content, hence the mkpath() after it.
        QDir(m_tree.path()).removeRecursively();
        QVERIFY(QDir().mkpath(m_tree.path()));
        QVERIFY(plant(m_tree.path(), "im/Store.h", kStoreHeader));
        QVERIFY(plant(m_tree.path(), "im/Store.cpp", kStoreSource));
        QVERIFY(plant(m_tree.path(), "scripts/check.sh", "#!/bin/sh\n"));
        QVERIFY(plant(m_tree.path(), "docs/ARCHITECTURE.md", kArchitecture));
        QVERIFY(plant(m_tree.path(), "CONTRIBUTING.md", kContributing));
        // A build folder is output, not a path of the repository the documents may name.
        QVERIFY(plant(m_tree.path(), "build/CMakeCache.txt", "\n"));
    }

    // The base line for change(): if the untouched tree already reported something, the counts
    // there would mean nothing.
    void plantedTreeHoldsItsDocuments()
    {
        const ScriptRun run = runCheck(m_tree.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.errors));
        QCOMPARE(run.errors, QString());
    }

    void change_data()
    {
        // files and texts are matched by position. "reported" is a part of the expected error
        // text, and "count" is the number of error lines apart from the closing one.
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QList<QByteArray>>("texts");
        QTest::addColumn<QString>("reported");
        QTest::addColumn<int>("count");

        // replace() changes the array it is called on, so it works on a copy and the shared
        // constant stays as it is for the other rows.
        QTest::newRow("a member renamed in its header and its source")
            << QStringList{"im/Store.h", "im/Store.cpp"}
            << QList<QByteArray>{QByteArray(kStoreHeader).replace("whenKept", "whenStored"),
                                 QByteArray(kStoreSource).replace("whenKept", "whenStored")}
            << "no member Store::whenKept" << 1;
        // The old name is still in the header as a word, so a plain text search would find it. The
        // row expects the check to ignore comments.
        QTest::newRow("a member left only in a comment")
            << QStringList{"im/Store.h", "im/Store.cpp"}
            << QList<QByteArray>{QByteArray(kStoreHeader)
                                     .replace("void whenKept(std::function<void()> kept);",
                                              "// whenKept(kept) is stored() now.\n"
                                              "    void stored();"),
                                 QByteArray("#include \"im/Store.h\"\n")}
            << "no member Store::whenKept" << 1;
        QTest::newRow("a constant renamed")
            << QStringList{"im/Store.h"}
            << QList<QByteArray>{QByteArray(kStoreHeader).replace("kQuitWaitMs", "kQuitMs")}
            << "no member Store::kQuitWaitMs" << 1;
        QTest::newRow("a nested type renamed")
            << QStringList{"im/Store.h"}
            << QList<QByteArray>{QByteArray(kStoreHeader).replace("Trouble", "Fault")}
            << "no member Store::Trouble" << 1;
        QTest::newRow("a namespace's function renamed")
            << QStringList{"im/Store.h"}
            << QList<QByteArray>{QByteArray(kStoreHeader).replace("rowSql", "rowText")}
            << "no member storesql::rowSql" << 1;
        // Three names in the document belong to Store: whenKept, Trouble and kQuitWaitMs, hence 3.
        // The files keep their paths, and in the source only "Store::" is replaced so that its
        // include still fits. The added header offers a forward declaration and a free function,
        // which must not count as the class.
        QTest::newRow("a class renamed, its forward declaration left")
            << QStringList{"im/Store.h", "im/Store.cpp", "im/Other.h"}
            << QList<QByteArray>{QByteArray(kStoreHeader).replace("Store", "Keeper"),
                                 QByteArray(kStoreSource).replace("Store::", "Keeper::"),
                                 QByteArray("class Store;\nvoid whenKept(Store *store);\n")}
            << "no class Store for Store::whenKept" << 3;
        // The document names this file only through `im/Store.{h,cpp}`, so the report has to give
        // the path that the braces stand for.
        QTest::newRow("a source named by the document gone")
            << QStringList{"im/Store.cpp"} << QList<QByteArray>{QByteArray()}
            << "no path im/Store.cpp" << 1;
        QTest::newRow("a script named by the contributing guide gone")
            << QStringList{"scripts/check.sh"} << QList<QByteArray>{QByteArray()}
            << "CONTRIBUTING.md: no path scripts/check.sh" << 1;
        // im/Store.cpp exists and im/Store.txt does not, so one of the pair's two paths is
        // reported.
        QTest::newRow("a brace pair with one side missing")
            << QStringList{"docs/ARCHITECTURE.md"}
            << QList<QByteArray>{kArchitecture + "Its tests: `im/Store.{cpp,txt}`.\n"}
            << "no path im/Store.txt" << 1;
    }

    // Each file is planted with its text; an empty text removes it.
    void change()
    {
        QFETCH(QStringList, files);
        QFETCH(QList<QByteArray>, texts);
        QFETCH(QString, reported);
        QFETCH(int, count);
        // Guards the loop below, which reads texts at the positions of files.
        QCOMPARE(files.size(), texts.size());
        for (qsizetype i = 0; i < files.size(); ++i) {
            if (texts.at(i).isEmpty())
                QVERIFY(QFile::remove(m_tree.filePath(files.at(i))));
            else
                QVERIFY(plant(m_tree.path(), files.at(i), texts.at(i)));
        }
        const ScriptRun run = runCheck(m_tree.path());
        // Exactly 1, so a script that could not be run and ended with another code is not taken
        // for a finding.
        QCOMPARE(run.exitCode, 1);
        QVERIFY2(run.errors.contains(reported), qPrintable(run.errors));
        // What the change took is reported, nothing else, then the count's line.
        QCOMPARE(run.errors.count(QLatin1Char('\n')), count + 1);
    }
};

NUVARIN_TEST_MAIN(TestDocCheck)
#include "tst_doccheck.moc"
