#include "app/Startup.h"
#include "mainwindow/MainWindow.h"
#include "platform/nim/testing.h"
#include "support/MainWindowFixture.h"
#include "support/TestMain.h"

#include <QToolButton>

#include <memory>

using testsupport::MainWindowFixture;

namespace {

// At 16 kHz: a hold of 3.7 s, while the module's load and the opening of its input take 1.2 s
// and 0.7 s the first time.
constexpr int kHoldSamples = 59200;
constexpr int kLoadSamples = 19200;
constexpr int kOpenSamples = 11200;

} // namespace

// A voice clip holds the whole press, the first one after the start too: the module is loaded and
// its input readied after the sign-in, before the user presses.
class TestVoicePress : public QObject
{
    Q_OBJECT

    std::unique_ptr<MainWindowFixture> fx;

    // Presses the voice button, says kHoldSamples, presses it again; the samples the microphone
    // heard in between.
    qint64 holdToTalk(QToolButton *voice)
    {
        const qint64 pressed = nim::testing::heardSamples();
        QTest::mouseClick(voice, Qt::LeftButton);
        nim::testing::speak(kHoldSamples);
        QTest::mouseClick(voice, Qt::LeftButton);
        return nim::testing::heardSamples() - pressed;
    }

private slots:
    void initTestCase()
    {
        startup::mapWindowsFonts();
        fx = std::make_unique<MainWindowFixture>();
        nim::testing::setAudioCosts(kLoadSamples, kOpenSamples);
        QVERIFY(fx->signIn());
        QVERIFY(fx->createWindow());
        fx->window->openConversation(fx->friends.at(0).accid);
    }
    void cleanupTestCase() { fx.reset(); }

    void everyClipHoldsItsWholePress()
    {
        QToolButton *voice = fx->find<QToolButton>("voiceBtn");
        QVERIFY(voice);
        // The user presses once the input is ready, however long a loaded machine takes to get
        // there: a first press before it is another case.
        QVERIFY(QTest::qWaitFor([] { return nim::testing::audioInputReady(); }, kTryLimitMs));
        const qint64 first = holdToTalk(voice);
        const qint64 second = holdToTalk(voice);
        QCOMPARE(nim::testing::clipSamples(), (QList<qint64>{first, second}));
        QCOMPARE(nim::testing::audioModuleActions(),
                 (QStringList{"capture:voice_msg", "stop", "capture:voice_msg", "stop"}));
    }
};

NUVARIN_TEST_MAIN(TestVoicePress)
#include "tst_voicepress.moc"
