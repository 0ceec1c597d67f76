#include "support/TestMain.h"

#include <QProcess>
#include <QRegularExpression>

namespace {

QString binDir()
{
    return QCoreApplication::applicationDirPath();
}

QString run(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForFinished(kTryLimitMs) || process.exitCode() != 0)
        return QString();
    return QString::fromUtf8(process.readAllStandardOutput());
}

// The type information of function types (_ZTIF..., _ZTSF...) that clang's function sanitizer
// emits, weak, for every function whose address is taken: it belongs to the sanitized build, not to
// the library's interface.
bool sanitizerTypeInfo(const QString &name)
{
#ifdef NUVARIN_SANITIZE
    return name.startsWith("_ZTIF") || name.startsWith("_ZTSF");
#else
    Q_UNUSED(name)
    return false;
#endif
}

// Symbol names of `nm -D <options>`, one per line's last field.
QStringList dynamicSymbols(const QString &file, const QString &option)
{
    QStringList names;
    for (const QString &line : run("nm", {"-D", option, file}).split('\n', Qt::SkipEmptyParts)) {
        const QString name = line.split(' ', Qt::SkipEmptyParts).last();
        if (!sanitizerTypeInfo(name))
            names << name;
    }
    names.sort();
    return names;
}

// Values of the dynamic-section entries of one tag ("RUNPATH", "NEEDED", "SONAME").
QStringList dynamicEntries(const QString &file, const QString &tag)
{
    QStringList values;
    const QRegularExpression entry("\\(" + tag + "\\)\\s+.*\\[(.*)\\]");
    for (const QString &line : run("readelf", {"-d", "-W", file}).split('\n')) {
        const QRegularExpressionMatch match = entry.match(line);
        if (match.hasMatch())
            values << match.captured(1);
    }
    return values;
}

} // namespace

class ExportsTest : public QObject
{
    Q_OBJECT

private slots:
    void bridgeExportsExactlyItsTenFunctions()
    {
        const QString library = binDir() + "/libtovilink.so";
        QVERIFY(QFile::exists(library));
        const QStringList expected = {
            "tovilink_destroy",          "tovilink_enable_local_audio",
            "tovilink_get_version",      "tovilink_init",
            "tovilink_join_channel",     "tovilink_leave_channel",
            "tovilink_mute_local_audio", "tovilink_set_audio_profile",
            "tovilink_set_callbacks",    "tovilink_set_speaker",
        };
        QCOMPARE(dynamicSymbols(library, "--defined-only"), expected);

        const QStringList imported = dynamicSymbols(library, "--undefined-only");
        QVERIFY(imported.contains("createNERtcEngine"));
        QVERIFY(imported.contains("destroyNERtcEngine"));
    }

    // Each binary finds our shared libraries beside itself.
    void librariesAreFoundBesideTheBinary_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("soname");
        QTest::addColumn<QString>("needed");
        QTest::newRow("bridge") << "libtovilink.so"
                                << "libtovilink.so.1"
                                << "libnertc_sdk.so";
        QTest::newRow("program") << "Ardelix" << QString() << "libtovilink.so";
        QTest::newRow("test") << "bridge_tovilink" << QString() << "libtovilink.so";
    }
    void librariesAreFoundBesideTheBinary()
    {
        QFETCH(QString, file);
        QFETCH(QString, soname);
        QFETCH(QString, needed);
        const QString path = binDir() + '/' + file;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QCOMPARE(dynamicEntries(path, "RUNPATH"), QStringList{"$ORIGIN"});
        QCOMPARE(dynamicEntries(path, "RPATH"), QStringList());
        const QStringList neededLibraries = dynamicEntries(path, "NEEDED");
        QVERIFY2(neededLibraries
                         .filter(QRegularExpression("^" + QRegularExpression::escape(needed) +
                                                    "\\.[0-9]+$"))
                         .size() == 1,
                 qPrintable(neededLibraries.join(' ')));
        if (!soname.isEmpty())
            QCOMPARE(dynamicEntries(path, "SONAME"), QStringList{soname});
    }

    // What the sign-in page does not use comes in modules loaded from beside the program on
    // first use, not with the program: Qt Multimedia with the IM layer's audio module, PortAudio
    // (and ALSA, JACK under it) with the RTC engine's sound device, ZXing with the QR reader.
    // The program and the libraries it links at load time need none of them.
    void laterLibrariesComeWithTheirModules_data()
    {
        QTest::addColumn<QString>("module");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("library");
        QTest::newRow("audio clips") << "libnim_audio_module.so"
                                     << "nim_audio_create_module"
                                     << "libQt6Multimedia";
        QTest::newRow("call sound") << "libnertc_portaudio.so"
                                    << "nertc_portaudio_create_device"
                                    << "libportaudio";
        QTest::newRow("QR reader") << "libqr_reader_module.so"
                                   << "nuvarin_qr_decode"
                                   << "libZXing";
    }
    void laterLibrariesComeWithTheirModules()
    {
        QFETCH(QString, module);
        QFETCH(QString, entry);
        QFETCH(QString, library);
        for (const char *linked : {"Ardelix", "libtovilink.so", "libnertc_sdk.so"}) {
            const QString path = binDir() + '/' + QLatin1String(linked);
            QVERIFY2(QFile::exists(path), qPrintable(path));
            const QStringList needed = dynamicEntries(path, "NEEDED");
            QVERIFY2(!needed.isEmpty(), qPrintable(path));
            QVERIFY2(needed.filter(library).isEmpty(),
                     qPrintable(linked + (' ' + needed.join(' '))));
            QVERIFY2(needed.filter("libasound").isEmpty(), qPrintable(needed.join(' ')));
        }
        QVERIFY(dynamicEntries(binDir() + "/Ardelix", "NEEDED").contains("libtovilink.so.1"));
        const QString path = binDir() + '/' + module;
        QVERIFY2(QFile::exists(path), qPrintable(path));
        QVERIFY(dynamicSymbols(path, "--defined-only").contains(entry));
        QVERIFY2(!dynamicEntries(path, "NEEDED").filter(library).isEmpty(), qPrintable(path));
    }
};

NUVARIN_TEST_MAIN(ExportsTest)
#include "tst_exports.moc"
