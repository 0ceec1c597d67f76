#include "chatview/MessageDisplayWidget.h"

#include "chatview/EffectCurves.h"

#include <QElapsedTimer>
#include <QGraphicsBlurEffect>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTimer>
#include <QTransform>

namespace {

// The row's picture while an animated effect plays: it stands where the row stood (the row is
// hidden, keeping its place in the layout) and is redrawn every tick. The label belongs to the
// message column and its timer to the label; the row is only watched, so a row removed or
// destroyed meanwhile ends the effect without being touched.
class EffectPicture : public QLabel
{
public:
    EffectPicture(QWidget *row, const QPixmap &snapshot, const QString &effect, int direction,
                  QWidget *column)
        : QLabel(column)
        , m_row(row)
        , m_snapshot(snapshot)
        , m_centre(effects::centreOf(row->geometry()))
        , m_effect(effect)
        , m_direction(direction)
        , m_opacity(new QGraphicsOpacityEffect(this))
        , m_timer(new QTimer(this))
    {
        setObjectName(QStringLiteral("messageEffect"));
        setGraphicsEffect(m_opacity);
        setPixmap(snapshot);
        setGeometry(row->geometry());
        QSizePolicy policy = row->sizePolicy();
        policy.setRetainSizeWhenHidden(true);
        row->setSizePolicy(policy);
        row->hide();
        show();
        raise();
        connect(row, &QObject::destroyed, this, &QObject::deleteLater);
        m_clock.start();
        m_timer->setInterval(effects::kTickMs);
        connect(m_timer, &QTimer::timeout, this, [this] { tick(); });
        m_timer->start();
        // The first frame at once: the picture never shows unchanged before the effect begins.
        tick();
    }

private:
    bool rowStillShown() const { return m_row && m_row->parentWidget(); }

    void tick()
    {
        if (!rowStillShown()) {
            finish();
            return;
        }
        const effects::Frame frame = effects::frameAt(m_effect, m_clock.elapsed(), m_direction);
        m_opacity->setOpacity(frame.opacity);
        QPixmap picture =
            m_snapshot.transformed(QTransform().scale(frame.scale, frame.scale).rotate(frame.angle),
                                   Qt::SmoothTransformation);
        picture.setDevicePixelRatio(m_snapshot.devicePixelRatio());
        const QSize logical = picture.deviceIndependentSize().toSize();
        setPixmap(picture);
        setFixedSize(logical);
        move(effects::pictureGeometry(m_centre, frame.offsetX, logical).topLeft());
        if (frame.last)
            finish();
    }

    void finish()
    {
        m_timer->stop();
        deleteLater();
        if (!rowStillShown())
            return;
        QSizePolicy policy = m_row->sizePolicy();
        policy.setRetainSizeWhenHidden(false);
        m_row->setSizePolicy(policy);
        m_row->show();
    }

    QPointer<QWidget> m_row;
    QPixmap m_snapshot;
    QPoint m_centre;
    QString m_effect;
    int m_direction;
    QGraphicsOpacityEffect *m_opacity;
    QTimer *m_timer;
    QElapsedTimer m_clock;
};

QString revealButtonStyle()
{
    return QStringLiteral("QPushButton { background: transparent; border: none; }");
}

} // namespace

void MessageDisplayWidget::playMessageEffect(const QString &msgId, const QString &effect)
{
    if (msgId.isEmpty() || effect.isEmpty() || m_playedEffects.contains(msgId))
        return;
    m_playedEffects.insert(msgId);
    QWidget *row = findMessageWidget(msgId);
    if (!row)
        return;
    QTimer::singleShot(effects::kStartDelayMs, this, [this, row = QPointer<QWidget>(row), effect] {
        // A row removed in the meantime is gone or about to go (cleared rows lose their parent).
        if (!row || !row->parentWidget())
            return;
        if (effect == effects::invisibleInk())
            startInvisibleInk(row);
        else
            startAnimatedEffect(row, effect);
    });
}

void MessageDisplayWidget::setEffectDirectionSource(std::function<int()> source)
{
    m_effectDirection = std::move(source);
}

int MessageDisplayWidget::nextEffectDirection() const
{
    const bool positive =
        m_effectDirection ? m_effectDirection() >= 0 : QRandomGenerator::global()->bounded(2) == 0;
    return positive ? 1 : -1;
}

void MessageDisplayWidget::startAnimatedEffect(QWidget *row, const QString &effect)
{
    const QPixmap snapshot = row->grab();
    if (snapshot.isNull())
        return;
    new EffectPicture(row, snapshot, effect, nextEffectDirection(), m_column);
}

void MessageDisplayWidget::startInvisibleInk(QWidget *row)
{
    auto *blur = new QGraphicsBlurEffect;
    blur->setBlurRadius(effects::kInkBlurRadius);
    row->setGraphicsEffect(blur);

    auto *reveal = new QPushButton(m_column);
    reveal->setObjectName(QStringLiteral("inkReveal"));
    reveal->setGeometry(row->geometry());
    reveal->setStyleSheet(revealButtonStyle());
    reveal->setCursor(Qt::PointingHandCursor);
    reveal->setToolTip(QStringLiteral("点击查看消息"));
    reveal->show();
    reveal->raise();
    // The button lies over the column outside the layout: it goes with its row, so a cleared
    // transcript keeps no invisible button that would catch clicks meant for other rows.
    connect(row, &QObject::destroyed, reveal, &QObject::deleteLater);

    connect(reveal, &QPushButton::clicked, this,
            [reveal, row = QPointer<QWidget>(row), blur = QPointer<QGraphicsBlurEffect>(blur)] {
                reveal->deleteLater();
                if (!row || !blur)
                    return;
                auto *fade = new QPropertyAnimation(blur, "blurRadius", row);
                fade->setDuration(effects::kRevealMs);
                fade->setStartValue(blur->blurRadius());
                fade->setEndValue(0.0);
                fade->setEasingCurve(QEasingCurve::OutQuad);
                connect(fade, &QPropertyAnimation::finished, row, [row, blur] {
                    if (row && blur && row->graphicsEffect() == blur)
                        row->setGraphicsEffect(nullptr);
                });
                fade->start(QAbstractAnimation::DeleteWhenStopped);
            });
}
