/*
 * Plays a named effect on a message row, once per message id. After a short delay,
 * playMessageEffect() either starts a picture that moves over the hidden row, or blurs the row and
 * lays a reveal button over it. Rows are remembered by key and not by number, because rows may
 * shift or go while timers run. Direction and clock can be supplied through callbacks; without
 * them a random generator and a shared steady timer are used.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/EffectCurves.h"
#include "chatview/TranscriptModel.h"
#include "chatview/TranscriptView.h"

#include <QElapsedTimer>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QTransform>
#include <QVariantAnimation>

namespace {

// The row's picture while an animated effect plays: it stands over the row's place in the
// viewport (the row itself is not painted meanwhile) and is redrawn every tick. A row removed
// or cleared meanwhile ends the effect.
class EffectPicture : public QLabel
{
public:
    // The clock must be callable, as it is read during construction. The model has to outlive the
    // picture, which looks its row up on each tick.
    EffectPicture(TranscriptView *view, const TranscriptModel *model, quint64 key,
                  const QPixmap &snapshot, const QString &effect, int direction,
                  std::function<qint64()> clock)
        : QLabel(view->viewport())
        , m_view(view)
        , m_model(model)
        , m_key(key)
        , m_snapshot(snapshot)
        , m_effect(effect)
        , m_direction(direction)
        , m_opacity(new QGraphicsOpacityEffect(this))
        , m_timer(new QTimer(this))
        , m_clock(std::move(clock))
    {
        setTextFormat(Qt::PlainText);
        setObjectName(QStringLiteral("messageEffect"));
        // Clicks and wheel turns pass through to the viewport below.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setGraphicsEffect(m_opacity);
        // Hidden by key until finish() shows it again, so each way to end the effect has to go
        // through finish().
        view->setRowHidden(key, true);
        show();
        raise();
        // Taken before the first tick(), which measures its elapsed time from here.
        m_startMs = m_clock();
        m_timer->setInterval(effects::kTickMs);
        connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer->start();
        // The first frame at once: the picture never shows unchanged before the effect begins.
        tick();
    }

private:
    // Draws the frame for the time elapsed, not for the number of ticks, so a late tick skips
    // ahead and the effect keeps its length. Started at 5000 ms, a tick at 5320 ms asks for the
    // frame at 320.
    void tick()
    {
        const int row = m_model->rowOfKey(m_key);
        if (row < 0) {
            finish();
            return;
        }
        const effects::Frame frame = effects::frameAt(m_effect, m_clock() - m_startMs, m_direction);
        m_opacity->setOpacity(frame.opacity);
        // Each frame starts from the untouched snapshot. Transforming the previous frame again
        // would add up the angles and the smoothing losses.
        QPixmap picture =
            m_snapshot.transformed(QTransform().scale(frame.scale, frame.scale).rotate(frame.angle),
                                   Qt::SmoothTransformation);
        // Size and position below are in logical pixels: a picture 400 pixels wide at ratio 2
        // takes up 200.
        picture.setDevicePixelRatio(m_snapshot.devicePixelRatio());
        const QSize logical = picture.deviceIndependentSize().toSize();
        setPixmap(picture);
        setFixedSize(logical);
        // The row's place is read anew each time, so the picture follows when the transcript
        // scrolls.
        const QPoint centre = effects::centreOf(m_view->rowRect(row));
        move(effects::pictureGeometry(centre, frame.offsetX, logical).topLeft());
        if (frame.last)
            finish();
    }

    // Runs inside tick(), which the timer or the constructor called, so the object may not be
    // deleted on the spot. The timer stops first, so that no tick comes before the deletion.
    void finish()
    {
        m_timer->stop();
        deleteLater();
        if (m_view)
            m_view->setRowHidden(m_key, false);
    }

    // Turns null when the view is destroyed, which finish() checks.
    QPointer<TranscriptView> m_view;
    const TranscriptModel *m_model;
    quint64 m_key;
    QPixmap m_snapshot;
    QString m_effect;
    int m_direction;
    QGraphicsOpacityEffect *m_opacity;
    QTimer *m_timer;
    std::function<qint64()> m_clock;
    qint64 m_startMs = 0;
};

// Milliseconds since the first call. The starting point is arbitrary, so only the difference
// between two readings means anything.
qint64 steadyMs()
{
    static const QElapsedTimer started = [] {
        QElapsedTimer timer;
        timer.start();
        return timer;
    }();
    return started.elapsed();
}

QString revealButtonStyle()
{
    return QStringLiteral("QPushButton { background: transparent; border: none; }");
}

} // namespace

void MessageDisplayWidget::playMessageEffect(const QString &msgId, const QString &effect)
{
    if (msgId.isEmpty() || effect.isEmpty() || m_playedEffects.contains(msgId))
        return;
    // Marked before the row is looked up, so an id counts as played even if it has no row now.
    m_playedEffects.insert(msgId);
    const int row = rowOfMessage(msgId);
    if (row < 0)
        return;
    const quint64 key = m_model->rowAt(row).key;
    // With this as context, the call is dropped if the widget is destroyed during the delay.
    QTimer::singleShot(effects::kStartDelayMs, this, [this, key, effect] {
        // A row removed or cleared in the meantime is gone.
        if (m_model->rowOfKey(key) < 0)
            return;
        if (effect == effects::invisibleInk())
            startInvisibleInk(key);
        else
            startAnimatedEffect(key, effect);
    });
}

void MessageDisplayWidget::setEffectDirectionSource(std::function<int()> source)
{
    m_effectDirection = std::move(source);
}

// A running effect keeps the clock it started with; a new one applies from the next effect on.
void MessageDisplayWidget::setEffectClock(std::function<qint64()> clock)
{
    m_effectClock = std::move(clock);
}

// Only the sign of the source's value counts: 7 and 0 give 1, -3 gives -1. Without a source both
// directions are equally likely.
int MessageDisplayWidget::nextEffectDirection() const
{
    const bool positive =
        m_effectDirection ? m_effectDirection() >= 0 : QRandomGenerator::global()->bounded(2) == 0;
    return positive ? 1 : -1;
}

void MessageDisplayWidget::startAnimatedEffect(quint64 key, const QString &effect)
{
    // Rendered while the row is still visible, since EffectPicture hides it. If there is no
    // picture, the row stays as it is and no effect plays.
    const QPixmap snapshot = m_view->renderRow(m_model->rowOfKey(key));
    if (snapshot.isNull())
        return;
    // No pointer is kept: the picture is a child of the viewport and deletes itself when it
    // finishes.
    new EffectPicture(m_view, m_model, key, snapshot, effect, nextEffectDirection(),
                      m_effectClock ? m_effectClock : steadyMs);
}

void MessageDisplayWidget::startInvisibleInk(quint64 key)
{
    m_view->setRowBlur(key, effects::kInkBlurRadius);
    auto *reveal = new QPushButton(m_view->viewport());
    reveal->setObjectName(QStringLiteral("inkReveal"));
    // placeOverlays() finds the button by its object name and its row by this property, so both
    // must be set before that call.
    reveal->setProperty("rowKey", key);
    reveal->setStyleSheet(revealButtonStyle());
    reveal->setCursor(Qt::PointingHandCursor);
    reveal->setToolTip(QStringLiteral("点击查看消息"));
    placeOverlays();
    reveal->show();
    reveal->raise();

    connect(reveal, &QPushButton::clicked, this, [this, reveal, key] {
        // Deleted later because the button is still emitting its click.
        reveal->deleteLater();
        if (m_model->rowOfKey(key) < 0)
            return;
        auto *fade = new QVariantAnimation(this);
        fade->setDuration(effects::kRevealMs);
        fade->setStartValue(effects::kInkBlurRadius);
        fade->setEndValue(0.0);
        fade->setEasingCurve(QEasingCurve::OutQuad);
        // The row can vanish during the fade, so each step looks it up again.
        connect(fade, &QVariantAnimation::valueChanged, this, [this, key](const QVariant &value) {
            if (m_model->rowOfKey(key) >= 0)
                m_view->setRowBlur(key, value.toReal());
        });
        connect(fade, &QVariantAnimation::finished, this, [this, key] {
            m_view->setRowBlur(key, 0);
        });
        fade->start(QAbstractAnimation::DeleteWhenStopped);
    });
}
