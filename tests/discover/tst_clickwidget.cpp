// The click container: which presses and releases run its action, which pass on to the widgets
// inside, and that an action may rebuild the page that holds the container.
#include "discover/ClickWidget.h"
#include "support/TestMain.h"

#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A label that counts the mouse events it is given; it ignores them as any label does, so they go
// on to its parent.
class CountingLabel : public QLabel
{
public:
    using QLabel::QLabel;
    int presses = 0;
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override
    {
        ++presses;
        QLabel::mousePressEvent(event);
    }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ++releases;
        QLabel::mouseReleaseEvent(event);
    }
};

// A child that takes its mouse events for itself.
class GrabbingWidget : public QWidget
{
public:
    int releases = 0;

protected:
    void mousePressEvent(QMouseEvent *event) override { event->accept(); }
    void mouseReleaseEvent(QMouseEvent *event) override
    {
        ++releases;
        event->accept();
    }
};

} // namespace

class TestClickWidget : public QObject
{
    Q_OBJECT

private slots:
    void events_data()
    {
        QTest::addColumn<QString>("target"); // label, button, container, lateLabel, lateGrabber
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("releaseInside");
        QTest::addColumn<bool>("withAction");
        QTest::addColumn<int>("actions");
        QTest::addColumn<int>("targetEvents"); // presses + releases the target itself received
        QTest::addColumn<int>("buttonClicks");

        QTest::newRow("label") << "label" << Qt::LeftButton << true << true << 1 << 0 << 0;
        QTest::newRow("container itself")
            << "container" << Qt::LeftButton << true << true << 1 << 0 << 0;
        QTest::newRow("button keeps its click")
            << "button" << Qt::LeftButton << true << true << 0 << 0 << 1;
        QTest::newRow("release outside")
            << "label" << Qt::LeftButton << false << true << 0 << 1 << 0;
        QTest::newRow("right") << "label" << Qt::RightButton << true << true << 0 << 2 << 0;
        QTest::newRow("middle") << "label" << Qt::MiddleButton << true << true << 0 << 2 << 0;
        QTest::newRow("empty action") << "label" << Qt::LeftButton << true << false << 0 << 2 << 0;
        // Unwatched: the press and release reach the container only when the child passes them.
        QTest::newRow("label added later")
            << "lateLabel" << Qt::LeftButton << true << true << 1 << 2 << 0;
        QTest::newRow("grabbing child added later")
            << "lateGrabber" << Qt::LeftButton << true << true << 0 << 1 << 0;
    }
    void events()
    {
        QFETCH(QString, target);
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, releaseInside);
        QFETCH(bool, withAction);

        ClickWidget box;
        box.resize(200, 120);
        auto *layout = new QVBoxLayout(&box);
        layout->setContentsMargins(20, 20, 20, 20);
        auto *label = new CountingLabel(QStringLiteral("日程"));
        auto *push = new QPushButton(QStringLiteral("按钮"));
        layout->addWidget(label);
        layout->addWidget(push);
        int actions = 0;
        if (withAction)
            box.onClick = [&actions] { ++actions; };
        box.watchChildren();
        auto *lateLabel = new CountingLabel(QStringLiteral("后来"));
        auto *lateGrabber = new GrabbingWidget;
        lateGrabber->setFixedHeight(20);
        layout->addWidget(lateLabel);
        layout->addWidget(lateGrabber);
        QSignalSpy clicked(push, &QPushButton::clicked);
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));

        QWidget *widget = &box;
        if (target == "label")
            widget = label;
        else if (target == "button")
            widget = push;
        else if (target == "lateLabel")
            widget = lateLabel;
        else if (target == "lateGrabber")
            widget = lateGrabber;
        const QPoint at = target == "container" ? QPoint(5, 5) : widget->rect().center();
        QTest::mousePress(widget, button, {}, at);
        // Outside the container's rectangle, in the target's coordinates.
        const QPoint releaseAt = releaseInside ? at : widget->mapFrom(&box, QPoint(250, 60));
        QTest::mouseRelease(widget, button, {}, releaseAt);

        QTEST(actions, "actions");
        QTEST(int(clicked.size()), "buttonClicks");
        int targetEvents = 0;
        if (auto *counting = dynamic_cast<CountingLabel *>(widget))
            targetEvents = counting->presses + counting->releases;
        else if (widget == lateGrabber)
            targetEvents = lateGrabber->releases;
        QTEST(targetEvents, "targetEvents");
    }

    // The action replaces the container it belongs to, as a page rebuild does; the event handler
    // returns through a container that is only deleted later. Meant for the sanitizer build.
    void actionRebuildsThePage()
    {
        QWidget page;
        auto *layout = new QVBoxLayout(&page);
        int rebuilds = 0;
        std::function<void()> build;
        QPointer<ClickWidget> current;
        QPointer<QLabel> label;
        build = [&] {
            if (current) {
                layout->removeWidget(current);
                current->hide();
                current->deleteLater();
            }
            auto *box = new ClickWidget;
            auto *inner = new QVBoxLayout(box);
            label = new QLabel(QStringLiteral("第 %1 次").arg(rebuilds));
            inner->addWidget(label);
            box->onClick = [&] {
                ++rebuilds;
                build();
            };
            layout->addWidget(box);
            box->watchChildren();
            current = box;
        };
        build();
        page.show();
        QVERIFY(QTest::qWaitForWindowExposed(&page));
        for (int i = 1; i <= 3; ++i) {
            QPointer<ClickWidget> before = current;
            TRY_VERIFY(label->isVisible());
            QTest::mouseClick(label, Qt::LeftButton);
            QCOMPARE(rebuilds, i);
            QVERIFY(current != before);
            TRY_VERIFY(!before);
        }
        QCOMPARE(label->text(), QStringLiteral("第 3 次"));
    }
};

NUVARIN_TEST_MAIN(TestClickWidget)
#include "tst_clickwidget.moc"
