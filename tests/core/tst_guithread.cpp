#include "core/ConnectOnce.h"
#include "core/GuiThread.h"
#include "support/TestMain.h"

#include <QThread>

#include <memory>
#include <thread>

namespace {

class Receiver : public QObject
{
    Q_OBJECT

public:
    QStringList seen;
    Qt::HANDLE threadSeen = nullptr;

signals:
    void answered(int code);
};

// Runs fn on a plain thread, the way an engine callback arrives.
void onOtherThread(const std::function<void()> &fn)
{
    std::thread worker(fn);
    worker.join();
}

} // namespace

class TestGuiThread : public QObject
{
    Q_OBJECT

private slots:
    void handlerRunsOnGuiThreadWithCopiedArguments()
    {
        Receiver receiver;
        auto callback =
            guiCallback<QString, int>(&receiver, [](Receiver *r, const QString &text, int n) {
                r->seen.append(text + QString::number(n));
                r->threadSeen = QThread::currentThreadId();
            });
        onOtherThread([callback] {
            QString text = QStringLiteral("answer");
            callback(text, 7);
            text = QStringLiteral("changed after the call");
        });
        QTRY_COMPARE(receiver.seen, QStringList{QStringLiteral("answer7")});
        QCOMPARE(receiver.threadSeen, QThread::currentThreadId());
    }

    void handlerForDestroyedReceiverDoesNotRun()
    {
        auto receiver = std::make_unique<Receiver>();
        auto ran = std::make_shared<int>(0);
        auto callback = guiCallback<int>(receiver.get(), [ran](Receiver *r, int code) {
            ++*ran;
            r->seen.append(QString::number(code)); // would touch freed memory
        });
        onOtherThread([callback] { callback(1); }); // queued: the hop has not run yet
        receiver.reset();
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(*ran, 0);

        // A callback made for a receiver that is already gone does nothing either.
        onOtherThread([callback] { callback(2); });
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
        QCOMPARE(*ran, 0);
    }

    void onGuiThreadHandlerRunsAtOnce()
    {
        Receiver receiver;
        guiCallback<int>(&receiver,
                         [](Receiver *r, int code) { r->seen.append(QString::number(code)); })(3);
        QCOMPARE(receiver.seen, QStringList{QStringLiteral("3")});
    }

    void connectOnceTakesOnlyTheNextAnswer()
    {
        Receiver service;
        QObject firstPage;
        QObject secondPage;
        QList<int> first;
        QList<int> second;
        connectOnce(&service, &Receiver::answered, &firstPage,
                    [&](int code) { first.append(code); });
        emit service.answered(1);
        connectOnce(&service, &Receiver::answered, &secondPage,
                    [&](int code) { second.append(code); });
        emit service.answered(2);
        emit service.answered(3);
        QCOMPARE(first, QList<int>{1});
        QCOMPARE(second, QList<int>{2});
    }

    void connectOnceDropsAnswerForDestroyedContext()
    {
        Receiver service;
        int ran = 0;
        {
            QObject page;
            connectOnce(&service, &Receiver::answered, &page, [&](int) { ++ran; });
        }
        emit service.answered(1);
        QCOMPARE(ran, 0);
    }
};

NUVARIN_TEST_MAIN(TestGuiThread)
#include "tst_guithread.moc"
