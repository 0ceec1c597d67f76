/*
 * Runs two helper processes in separate network namespaces joined by a veth pair and checks that
 * they discover each other and exchange a text and a picture. NamespacePair builds the network
 * with the `ip` tool, and Client starts a helper inside it, writes commands to its standard input
 * and collects the lines it prints. The test waits for expected lines in that output. Clients have
 * to end before the namespaces are deleted, which the order of declaration in the test ensures.
 * Without root, or where namespaces cannot be made, the test is skipped.
 */
#include "support/TestMain.h"

#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <unistd.h>

namespace {

const int kRunSeconds = 25;

// Runs `ip` with the arguments; true on exit code 0.
bool ip(const QStringList &args, QString *error = nullptr)
{
    QProcess process;
    process.start("ip", args);
    // The wait also fails when the program could not be started, so this branch covers both a
    // missing `ip` and one that hangs; process.error() tells them apart.
    if (!process.waitForFinished(kTryLimitMs)) {
        process.kill();
        process.waitForFinished();
        if (error)
            *error = process.error() == QProcess::FailedToStart
                         ? QString("iproute2 is not installed")
                         : "ip " + args.join(' ') + ": no answer";
        return false;
    }
    // An exit code means something only after a normal exit, so the status is checked first.
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return true;
    if (error)
        *error = "ip " + args.join(' ') + ": " +
                 QString::fromLocal8Bit(process.readAllStandardError()).trimmed();
    return false;
}

// Namespaces of earlier runs that were killed before they could clean up.
void removeStaleNamespaces()
{
    QProcess list;
    list.start("ip", {"netns", "list"});
    if (!list.waitForFinished(kTryLimitMs))
        return;
    // Captures the name and the process id within it: nuvlan-a-4321x0 gives 4321. The end is left
    // open because `ip netns list` may print an id after the name.
    const QRegularExpression ours("^(nuvlan-[ab]-(\\d+)x\\d+)",
                                  QRegularExpression::MultilineOption);
    auto it = ours.globalMatch(QString::fromLocal8Bit(list.readAllStandardOutput()));
    while (it.hasNext()) {
        const QRegularExpressionMatch match = it.next();
        // A namespace whose process still exists may belong to a test running right now, so it is
        // left alone.
        if (!QFileInfo::exists("/proc/" + match.captured(2)))
            ip({"netns", "del", match.captured(1)});
    }
}

// Two namespaces joined by a veth pair, each end with an address and the multicast route.
// Everything goes when it is destroyed, whatever was made before a failure.
class NamespacePair
{
public:
    NamespacePair()
    {
        static int serial = 0;
        // The process id keeps runs at the same time apart, the serial number keeps pairs within
        // one run apart.
        const QString tag = QString("%1x%2").arg(::getpid()).arg(serial++);
        names = {"nuvlan-a-" + tag, "nuvlan-b-" + tag};
        // With a seven-digit process id and serial 0 a name has 3 + 7 + 1 + 1 = 12 characters.
        links = {"nva" + tag, "nvb" + tag}; // interface names stay under 16 bytes
        addresses = {"10.231.7.1", "10.231.7.2"};
    }
    ~NamespacePair()
    {
        // Goes only as far as make() got. Deleting a namespace also removes the veth end inside
        // it, and with that end its partner.
        for (int i = 0; i < m_made; ++i)
            ip({"netns", "del", names.at(i)});
    }

    bool make(QString *error)
    {
        for (const QString &name : names) {
            if (!ip({"netns", "add", name}, error))
                return false;
            // Counted right after each success, so a failure on the second name still gets the
            // first one deleted.
            ++m_made;
        }
        if (!ip({"link", "add", links.at(0), "type", "veth", "peer", "name", links.at(1)}, error))
            return false;
        for (int i = 0; i < 2; ++i) {
            const QStringList in{"-n", names.at(i)};
            // The order matters: moving a link to another namespace clears its addresses and takes
            // it down, and a route can only be added once the link is up. The multicast route is
            // needed because these namespaces have no default route.
            if (!ip({"link", "set", links.at(i), "netns", names.at(i)}, error) ||
                !ip(in + QStringList{"addr", "add", addresses.at(i) + "/24", "dev", links.at(i)},
                    error) ||
                !ip(in + QStringList{"link", "set", links.at(i), "up"}, error) ||
                !ip(in + QStringList{"link", "set", "lo", "up"}, error) ||
                !ip(in + QStringList{"route", "add", "224.0.0.0/4", "dev", links.at(i)}, error))
                return false;
        }
        return true;
    }

    QStringList names;
    QStringList links;
    QStringList addresses;

private:
    int m_made = 0;
};

// One helper client in a namespace, with a HOME of its own.
struct Client
{
    QProcess process;
    QTemporaryDir home;
    QString output;
    // Stays 0 until the helper's "started" line has been read.
    int port = 0;

    void start(const QString &netns, const QString &accid)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home.path());
        env.insert("QT_QPA_PLATFORM", "offscreen");
        process.setProcessEnvironment(env);
        // Warnings on standard error must not mix with the lines that are matched here.
        process.setProcessChannelMode(QProcess::SeparateChannels);
        // Output comes in pieces that may end in mid-line, so the whole text is matched again each
        // time; a port cut short is corrected when its remaining digits arrive.
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            output += QString::fromUtf8(process.readAllStandardOutput());
            const QRegularExpressionMatch started =
                QRegularExpression("^started (\\d+)", QRegularExpression::MultilineOption)
                    .match(output);
            if (started.hasMatch())
                port = started.captured(1).toInt();
        });
        // `ip netns exec` turns into the helper instead of staying as its parent, so terminating
        // this process reaches the helper itself.
        process.start("ip", {"netns", "exec", netns,
                             QCoreApplication::applicationDirPath() + "/nuvarin_lanpeer", accid,
                             "Nick " + accid, QString::number(kRunSeconds)});
    }
    // One command on the helper's standard input ("text …", "image <file>").
    void command(const QString &line) { process.write((line + '\n').toUtf8()); }
    bool saw(const QString &line) const
    {
        // Compares whole lines, so a longer line that merely contains the text does not match.
        return output.split('\n', Qt::SkipEmptyParts).contains(line);
    }
    // The last peer line, e.g. "peers LAN-a b@10.0.0.2:4000".
    QString lastPeers() const
    {
        const QStringList lines =
            output.split('\n', Qt::SkipEmptyParts).filter(QRegularExpression("^peers "));
        return lines.isEmpty() ? QString() : lines.last();
    }
    ~Client()
    {
        // Runs before the members are destroyed, so the helper is stopped before its HOME is
        // removed. It gets 3 s to leave by itself and is then killed.
        if (process.state() != QProcess::NotRunning) {
            process.terminate();
            if (!process.waitForFinished(3000)) {
                process.kill();
                process.waitForFinished(3000);
            }
        }
    }
};

} // namespace

// Two processes in two network namespaces find each other over real multicast and chat over
// their link: a text one way, a picture the other.
class TestNamespaces : public QObject
{
    Q_OBJECT

private slots:
    void twoClientsFindEachOtherAndChat();
};

void TestNamespaces::twoClientsFindEachOtherAndChat()
{
    if (::geteuid() != 0)
        QSKIP("network namespaces need root: the two-namespace discovery test is skipped");
    removeStaleNamespaces();
    // Kept outside the block, because the names are needed after the pair is gone.
    QStringList names;
    {
        // Declared before the clients and therefore destroyed after them: a process still running
        // would keep its namespace alive.
        NamespacePair pair;
        names = pair.names;
        QString error;
        if (!pair.make(&error))
            QSKIP(qPrintable("network namespaces cannot be made here (" + error + ")"));

        Client a, b;
        a.start(pair.names.at(0), "a");
        b.start(pair.names.at(1), "b");
        const QString aSeesB = QString("peers LAN-a b@%1:").arg(pair.addresses.at(1));
        const QString bSeesA = QString("peers LAN-a a@%1:").arg(pair.addresses.at(0));
        // Waits on the part before the port, as the ports are known only from the helpers' output.
        // The closing colon stops one address from matching a longer one.
        TRY_VERIFY(a.lastPeers().startsWith(aSeesB) && b.lastPeers().startsWith(bSeesA));
        QVERIFY(
            a.output.contains("started " + QString::number(a.port) + " " + pair.addresses.at(0)));
        // The full line shows that the port found is the one b reported, and that b is the only
        // peer listed.
        QCOMPARE(a.lastPeers(), aSeesB + QString::number(b.port));
        QCOMPARE(b.lastPeers(), bSeesA + QString::number(a.port));

        // b picks a picture outside its room folder, as a user would.
        QTemporaryDir pictures;
        const QString picked = pictures.filePath("picked.png");
        // Larger than what arrives: 2000x1000 is received as 1280x640, both sides scaled by 0.64.
        QImage picture(2000, 1000, QImage::Format_RGB32);
        picture.fill(Qt::darkGreen);
        QVERIFY(picture.save(picked));
        a.command("text 你好 from a");
        b.command("image " + picked);
        TRY_VERIFY(b.saw("message a text 你好 from a"));
        TRY_VERIFY(a.saw("message b image 1280x640"));
    }
    // Nothing left behind.
    QProcess list;
    // Listed only after the block has ended, when the destructors of the clients and the pair have
    // run.
    list.start("ip", {"netns", "list"});
    QVERIFY(list.waitForFinished(kTryLimitMs));
    const QString left = QString::fromLocal8Bit(list.readAllStandardOutput());
    for (const QString &name : names)
        QVERIFY2(!left.contains(name), qPrintable(name));
}

NUVARIN_TEST_MAIN(TestNamespaces)
#include "tst_namespaces.moc"
