#pragma once

#include "support/HangLimit.h"

#include <QApplication>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

#include <cstdlib>

#include <sys/stat.h>

namespace testsupport {

// Gives the test program a HOME of its own before any Qt object reads it, so settings, logs and
// stores never touch the real home and test programs can run in parallel.
class TemporaryHome
{
public:
    TemporaryHome()
    {
        m_dir.setAutoRemove(true);
        ::setenv("HOME", m_dir.path().toLocal8Bit().constData(), 1);
        ::setenv("XDG_CONFIG_HOME", (m_dir.path() + "/.config").toLocal8Bit().constData(), 1);
        ::setenv("XDG_DATA_HOME", (m_dir.path() + "/.local/share").toLocal8Bit().constData(), 1);
        ::setenv("XDG_CACHE_HOME", (m_dir.path() + "/.cache").toLocal8Bit().constData(), 1);
        // Per-user runtime files (the RTC engines' meeting point) stay in the temporary home.
        const QByteArray runtime = (m_dir.path() + "/.run").toLocal8Bit();
        ::mkdir(runtime.constData(), 0700);
        ::setenv("XDG_RUNTIME_DIR", runtime.constData(), 1);
        // So is the temporary folder: what one program leaves there (the IM layer's data
        // folders, pasted pictures) never meets another's.
        const QByteArray temp = (m_dir.path() + "/tmp").toLocal8Bit();
        ::mkdir(temp.constData(), 0700);
        ::setenv("TMPDIR", temp.constData(), 1);
        QStandardPaths::setTestModeEnabled(true);
        // The IM layer stays inside the test program unless a test names a server.
        ::setenv("NUVARIN_IM_SERVER", "", 1);
    }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
};

// A wait for the IM layer to be idle runs every callback the layer handed over, not only the
// first slice of them (tests/support/TestMain.cpp).
void prepareTestProgram();

// QTest::qExec; a benchmark program's run also measures the reference workload first and prints
// each QBENCHMARK figure again with its ratio to it (support/BenchReference.h).
int runTestProgram(QObject *test, int argc, char *argv[]);

} // namespace testsupport

// Qt's QTRY_* with the suite's limit in place of Qt's 5 s.
#define TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, kTryLimitMs)
#define TRY_VERIFY2(expr, messageExpression)                                                       \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, kTryLimitMs)
#define TRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, kTryLimitMs)

#define NUVARIN_TEST_MAIN(TestObject)                                                              \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        testsupport::TemporaryHome home;                                                           \
        QApplication app(argc, argv);                                                              \
        app.setAttribute(Qt::AA_Use96Dpi, true);                                                   \
        testsupport::prepareTestProgram();                                                         \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return testsupport::runTestProgram(&tc, argc, argv);                                       \
    }
