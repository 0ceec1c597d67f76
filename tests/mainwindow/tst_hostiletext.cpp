// Every text the stand-in serves made hostile at once (markup naming a FIFO as a picture), every
// page of the window opened over it: no label or tooltip lays such a text out as rich text, and
// nothing ever opens the FIFO, which would block the window for good.
#include "app/NimService.h"
#include "app/Startup.h"
#include "discover/CalendarStore.h"
#include "discover/RankingWidget.h"
#include "discover/WeatherService.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QAbstractButton>
#include <QDate>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLabel>
#include <QStackedWidget>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace testsupport;

namespace {

const char kTeamId[] = "team_hostile";

// Keys whose string values (or arrays of strings) a page shows as text.
const QSet<QString> &textKeys()
{
    // Matched exactly and by case, which is why nickname and nickName both appear. A text served
    // under a key that is not listed stays harmless, so a new served field needs its key here to
    // be covered.
    static const QSet<QString> keys{
        "nickname",    "nickName",     "noteName",    "nick",        "name",       "userName",
        "title",       "content",      "remark",      "sign",        "text",       "reply",
        "memoDirName", "memoDetail",   "dictLabel",   "label",       "weather",    "dayweather",
        "dayWeather",  "city",         "model",       "sysVersion",  "teamName",   "creatorNick",
        "mood",        "note",         "summary",     "detail",      "folderName", "prize",
        "boardTitle",  "activityName", "periodLabel", "emptyReason", "area",       "account",
        "tags",        "msg",          "description"};
    return keys;
}

// Walks the JSON and puts the markup before each string under a listed key:
// {"nickname":"Li","id":"7"} changes the nickname and leaves the id, so lookups by id go on
// working. Numbers and booleans are passed through untouched.
QJsonValue rewritten(const QJsonValue &value, const QString &key, const QString &hostile)
{
    if (value.isObject()) {
        QJsonObject object = value.toObject();
        for (auto it = object.begin(); it != object.end(); ++it)
            it.value() = rewritten(it.value(), it.key(), hostile);
        return object;
    }
    if (value.isArray()) {
        QJsonArray array = value.toArray();
        // Elements inherit the key of their array, so both strings of "tags":["a","b"] are
        // changed, while objects inside an array go by their own keys.
        for (qsizetype i = 0; i < array.size(); ++i)
            array[i] = rewritten(array.at(i), key, hostile);
        return array;
    }
    // The served text is kept after the markup, so texts that differed still differ.
    if (value.isString() && textKeys().contains(key))
        return hostile + value.toString();
    return value;
}

// Opens the FIFO for writing, which waits until someone opens it for reading: that someone is
// the window laying a text out as rich text, reading the "picture".
class FifoWatch
{
public:
    // The waiting starts with construction, so the FIFO must exist by then; if it cannot be
    // opened, the thread ends and nothing is ever reported. It waits for one reader only, and once
    // seen, opened() stays true.
    explicit FifoWatch(const QString &path)
        : m_path(path.toLocal8Bit())
        , m_thread([this] {
            const int fd = ::open(m_path.constData(), O_WRONLY);
            if (fd >= 0) {
                // stop() opens the FIFO for reading too, to release this thread, and that reader
                // must not be taken for the window.
                if (!m_stopping)
                    m_opened = true;
                ::close(fd); // the reader sees the end and goes on
            }
        })
    {}
    ~FifoWatch() { stop(); }
    void stop()
    {
        // A second call, such as the destructor's after an explicit stop(), finds the thread
        // already joined and does nothing.
        if (!m_thread.joinable())
            return;
        // Has to be set before the open below: that open wakes the thread, which would otherwise
        // record it as a read by the window.
        m_stopping = true;
        // With O_NONBLOCK, opening for reading returns at once whether or not a writer is there,
        // so stopping cannot hang when the thread has already finished.
        const int fd = ::open(m_path.constData(), O_RDONLY | O_NONBLOCK);
        m_thread.join();
        if (fd >= 0)
            ::close(fd);
    }
    bool opened() const { return m_opened; }

private:
    // Members are built in the order declared: the path and both flags have to exist before
    // m_thread starts, as its function uses them, so the thread stays last.
    QByteArray m_path;
    std::atomic<bool> m_stopping{false};
    std::atomic<bool> m_opened{false};
    std::thread m_thread;
};

} // namespace

class TestHostileText : public QObject
{
    Q_OBJECT

    QTemporaryDir dir{QStringLiteral("/tmp/nvXXXXXX")};
    QString fifo;
    QString hostile;
    // The start of the markup up to the FIFO's path, looked for in labels and tooltips to tell
    // that a served text reached them, whatever follows it.
    QString marker;
    // Declared after the folder and so destroyed before it: stop() needs the FIFO still in place
    // to release the waiting thread.
    std::unique_ptr<FifoWatch> watch;
    std::unique_ptr<MainWindowFixture> fx;
    // Collected over all sweeps and judged in nothingShownAsMarkup(), so one bad label does not
    // hide those on later pages.
    QStringList findings;
    // How many labels show a hostile text, by page: the sweep looks at what the pages show.
    QMap<QString, int> shownOn;

    MainWindow *w() const { return fx->window.get(); }
    FakeBackend &backend() const { return fx->login.backend; }

    // Waits until the back end's answers are in and drawn.
    void settle()
    {
        // Replies come first, since they may set off work in the engine; once that is idle, the
        // remaining events are run so the widgets hold the new texts.
        QVERIFY(QTest::qWaitFor([] { return noReplyRunning(); }, kTryLimitMs));
        QVERIFY(nim::testing::waitForIdle());
        QCoreApplication::processEvents();
    }

    bool contentShowsHostileText() const
    {
        auto *stack = w()->findChild<QStackedWidget *>(QStringLiteral("rightStack"));
        const QList<QLabel *> labels = stack->currentWidget()->findChildren<QLabel *>();
        // Only the page in front counts, and only labels not hidden within the window, so a text
        // left on another page cannot end the wait early.
        return std::any_of(labels.cbegin(), labels.cend(), [this](const QLabel *label) {
            return label->isVisibleTo(w()) && label->text().contains(marker);
        });
    }

    // Every label and tooltip of every window that would show a hostile text as markup. A page
    // that shows served text is first waited for until it does.
    void sweep(const QString &page, bool showsServedText = false)
    {
        settle();
        // Without this wait a slow page would be swept while still empty and pass without having
        // shown anything.
        if (showsServedText)
            QVERIFY2(QTest::qWaitFor([this] { return contentShowsHostileText(); }, kTryLimitMs),
                     qPrintable(page));
        // Takes in hidden widgets and other windows as well, since a label that is not on screen
        // now may be laid out later.
        for (QWidget *widget : QApplication::allWidgets()) {
            const QString where = page + QLatin1Char(' ') + widget->metaObject()->className() +
                                  QLatin1Char('#') + widget->objectName();
            if (auto *label = qobject_cast<QLabel *>(widget)) {
                if (label->text().contains(marker))
                    shownOn[page] += 1;
                // A label set to rich text counts whatever it holds, and one left on automatic
                // counts when Qt's guess says markup; a plain-text label may show the same string
                // and is no finding.
                const bool rich =
                    label->textFormat() == Qt::RichText ||
                    (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(label->text()));
                if (rich && label->text().contains(marker))
                    findings.append(where + QStringLiteral(" label"));
            }
            // A tooltip has no format setting of its own: Qt guesses from the text, so the same
            // guess decides here.
            if (Qt::mightBeRichText(widget->toolTip()) && widget->toolTip().contains(marker))
                findings.append(where + QStringLiteral(" tooltip"));
        }
        findings.removeDuplicates();
        // Asked after every page, so the failure names the page on which the FIFO was first seen
        // open.
        QVERIFY2(!watch->opened(), qPrintable(page));
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        QVERIFY(dir.isValid());
        fifo = dir.filePath(QStringLiteral("f"));
        QCOMPARE(::mkfifo(fifo.toLocal8Bit().constData(), 0600), 0);
        marker = QStringLiteral("<img src=file://") + fifo;
        hostile = marker + QStringLiteral("><h1 style='color:red'>大</h1>");
        // Running before the window is created: a reader of a FIFO without a writer blocks, so the
        // watch must already be waiting to let it go.
        watch = std::make_unique<FifoWatch>(fifo);

        fx = std::make_unique<MainWindowFixture>();
        for (FakeFriend &entry : fx->friends) {
            entry.nickName = hostile + entry.nickName;
            entry.remark = hostile;
        }
        // The friends are changed in the fixture first and then handed to the back end, before
        // signing in, so the client meets the altered names from the start.
        backend().settingsOf(fx->account).friends = fx->friends;
        FakeAccount *me = backend().accountByUsername(fx->account.username);
        me->nickname = hostile;
        me->sign = hostile;
        me->area = hostile;
        backend().settingsOf(*me).devices = {FakeDevice{1, true, hostile, hostile, 3, true},
                                             FakeDevice{2, false, hostile, hostile, 1, true}};
        backend().walletOf(*me) = FakeBackend::demoWallet();
        backend().addDemoAiPartners();
        backend().addDemoMemos(*me);
        backend().installDemoRanking();
        RankingWidget::setOrigin(QStringLiteral("http://localhost:%1").arg(backend().port()));
        backend().weatherKey = QStringLiteral("hostile-key");
        backend().locatedCity = hostile;
        backend().locatedAdcode = QStringLiteral("310000");
        backend().liveWeatherText = hostile;
        backend().liveTemperature = QStringLiteral("21");
        backend().forecastDays = FakeBackend::demoForecast(QDate::currentDate(), 4);
        for (FakeBackend::FakeWeatherDay &day : backend().forecastDays)
            day.dayWeather = hostile;
        WeatherService::setHost(QStringLiteral("http://localhost:%1").arg(backend().port()));
        // The service gets the same key the back end was given above, so the two agree when the
        // forecast is asked for.
        WeatherService::instance()->setKey(backend().weatherKey);
        const int year = QDate::currentDate().year();
        backend().setHolidayYear(year, FakeBackend::demoHolidayYear(year));
        const QString origin = QStringLiteral("http://127.0.0.1:%1").arg(backend().port());
        CalendarStore::setHolidayFeed(origin, origin, backend().holidayFeedOwner);
        // Alters each JSON reply on its way out, which covers the demo data without editing it. A
        // body that is not a JSON object or array goes out as it is, and a text already made
        // hostile above is merely prefixed again.
        backend().rewriteReply = [this](const RecordedRequest &, FakeReply &reply) {
            const QJsonDocument body = QJsonDocument::fromJson(reply.body);
            if (body.isObject())
                reply.body = QJsonDocument(rewritten(body.object(), QString(), hostile).toObject())
                                 .toJson(QJsonDocument::Compact);
            else if (body.isArray())
                reply.body = QJsonDocument(rewritten(body.array(), QString(), hostile).toArray())
                                 .toJson(QJsonDocument::Compact);
        };

        const std::string name = hostile.toStdString();
        // The team is written straight into the engine's store, where the reply rewriting does not
        // reach, so its name has to be made hostile by hand.
        nim::Engine::instance().updateTeamState([&](nim::Engine::TeamState &teams) {
            nim::Engine::StoredTeam team;
            team.info["tid"] = kTeamId;
            team.info["name"] = name;
            team.info["valid"] = 1;
            team.info["member_count"] = 2;
            team.local = true;
            Json::Value member(Json::objectValue);
            member["accid"] = fx->account.accid.toStdString();
            member["type"] = 2;
            team.members.push_back(member);
            teams[kTeamId] = team;
        });
        QVERIFY(fx->signIn());
        QVERIFY(fx->createWindow());
        QVERIFY(fx->addTeamSession(QLatin1String(kTeamId)));
        QVERIFY(fx->injectPeerText(fx->friends.first().accid, QStringLiteral("h1"), hostile));
    }
    void cleanupTestCase()
    {
        // The window goes while the watch can still release a blocked reader; only then is the
        // thread stopped.
        fx.reset();
        watch->stop();
        // The service is a shared instance that outlives the fixture, so the key is taken back
        // out.
        WeatherService::instance()->setKey(QString());
    }

    void chats()
    {
        w()->switchMainPage(MainWindow::ChatsPage);
        sweep(QStringLiteral("chats"));
        for (const FakeFriend &entry : fx->friends) {
            w()->openConversation(entry.accid);
            sweep(QStringLiteral("chat ") + entry.accid, true);
        }
        w()->openConversation(QLatin1String(kTeamId));
        sweep(QStringLiteral("team chat"), true);
        w()->toggleAiPanel();
        sweep(QStringLiteral("AI panel"));
        // The second toggle puts the panel back as it was before the next test.
        w()->toggleAiPanel();
    }

    void contacts()
    {
        w()->switchMainPage(MainWindow::ContactsPage);
        sweep(QStringLiteral("contacts"));
        for (const FriendInfo &info : NimService::instance()->getFriendList()) {
            // Each friend is shown from the client's own list, so the page gets the names as the
            // client stored them after sign-in.
            w()->showFriendDetail(info);
            sweep(QStringLiteral("friend ") + info.accid, true);
        }
    }

    void discover()
    {
        w()->switchMainPage(MainWindow::DiscoverPage);
        sweep(QStringLiteral("discover"), true);
        w()->showCalendarPage();
        sweep(QStringLiteral("calendar"));
        w()->showRankingPage();
        sweep(QStringLiteral("ranking"), true);
        w()->showMemoPage();
        sweep(QStringLiteral("memos"));
        for (int tab = 0; tab < 3; ++tab) {
            w()->showAiCirclePage(tab);
            sweep(QStringLiteral("AI circle %1").arg(tab));
        }
        w()->showAiPartnerPage(QStringLiteral("ai_user"));
        sweep(QStringLiteral("AI partners"));
        w()->showAiTextAssistantPage();
        sweep(QStringLiteral("AI text assistant"));
        w()->showAiAssistantPage();
        sweep(QStringLiteral("AI assistant"));
    }

    void me()
    {
        w()->switchMainPage(MainWindow::MePage);
        sweep(QStringLiteral("me"));
        for (const char *tag :
             {"real_name_auth", "my_qrcode", "set_account", "bind_manage", "device_manage",
              "change_password", "message_notice", "general_setting", "chat_background",
              "pc_automation", "teen_mode", "feedback", "customer_service", "about",
              "delete_account", "keyword_config", "edit_profile"}) {
            w()->openSettingsItem(QLatin1String(tag));
            const QLatin1String shown(tag);
            // Only these two pages are waited for: they show the device names and profile fields
            // made hostile in initTestCase(). The others are swept as soon as they settle, since
            // they need not show any served text.
            sweep(shown, shown == QLatin1String("device_manage") ||
                             shown == QLatin1String("edit_profile"));
        }
        w()->showMemberCenter();
        sweep(QStringLiteral("member center"));
        w()->showBillList();
        sweep(QStringLiteral("bills"));
    }

    // Qt Test runs the slots in the order declared, so this has to stay after the page tests that
    // fill the lists and before the test below, which opens the FIFO on purpose.
    void nothingShownAsMarkup()
    {
        // Prints how many labels held the marker on each page, so a page that quietly stopped
        // showing served text can be noticed in the log.
        for (auto it = shownOn.cbegin(); it != shownOn.cend(); ++it)
            qInfo("%s: %d", qPrintable(it.key()), it.value());
        QVERIFY2(findings.isEmpty(), qPrintable(findings.join(QLatin1Char('\n'))));
        QVERIFY(!watch->opened());
    }

    // The watch would have seen it: a label left to guess the format reads the FIFO as soon as
    // it is laid out (and is let go by the watch).
    void aLabelReadingMarkupIsSeen()
    {
        QLabel label(hostile);
        QCOMPARE(label.textFormat(), Qt::AutoText);
        label.show();
        // Asking for the size makes the label lay its text out, which is what reads the picture.
        QVERIFY(label.sizeHint().isValid());
        // Polled, because the flag is set on the watch's own thread, possibly a moment after the
        // label has gone on.
        TRY_VERIFY(watch->opened());
    }
};

NUVARIN_TEST_MAIN(TestHostileText)
#include "tst_hostiletext.moc"
