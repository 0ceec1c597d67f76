/*
 * Draws the ranking page's avatars and animations and builds its cards, chips and labels. The
 * halo, the spinner and the crown each own a timer made by makeTicker, which advances an angle or
 * phase and then repaints or moves something; showing the widget starts the timer and hiding it
 * stops it. An avatar stores its look through plain setters and repaints when a picture is loaded
 * or set. loadRankAvatar therefore sets the look first and loads last.
 */
#include "discover/RankingDecorations.h"

#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "discover/RankingRules.h"
#include "discover/RankingStyle.h"

#include <QConicalGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>

#include <cmath>
#include <functional>

namespace rankingui {

namespace {

// About 30 ticks a second.
constexpr int kTickMs = 33;

// The timer is a child of the owner, which is also the context of the connection, so neither
// outlives the widget the callback captures. It is returned stopped; the owner's showEvent starts
// it.
QTimer *makeTicker(QWidget *owner, std::function<void()> tick)
{
    auto *timer = new QTimer(owner);
    timer->setInterval(kTickMs);
    QObject::connect(timer, &QTimer::timeout, owner, std::move(tick));
    return timer;
}

// The circle's picture comes square at its own size; the circle cuts it round.
AvatarLoader::Style pictureStyle(int diameter)
{
    AvatarLoader::Style style;
    style.size = diameter;
    style.radius = 0;
    style.cropCentre = true;
    style.retriesFailed = true;
    return style;
}

// The pen is 3 pixels wide and reaches 1.5 pixels beyond its path, so the arcs drawn with it are
// inset by 2 to stay inside their widgets.
QPen roundPen(const QBrush &brush)
{
    return QPen(brush, 3, Qt::SolidLine, Qt::RoundCap);
}

} // namespace

AvatarCircle::AvatarCircle(int diameter, QWidget *parent)
    : QWidget(parent)
    , m_diameter(diameter)
{
    setFixedSize(diameter, diameter);
}

void AvatarCircle::load(const QString &url, AvatarLoader *loader)
{
    // Must be set before the fetch, because the callback compares it with the URL it was started
    // for. Dropping the old picture at the same time brings the initial back while the new one is
    // awaited.
    m_url = url;
    m_pixmap = QPixmap();
    update();
    if (url.isEmpty() || !loader)
        return;
    loader->fetch(url, pictureStyle(m_diameter), this,
                  [this, url](const QPixmap &picture, const QString &) {
                      if (!picture.isNull() && m_url == url)
                          setPixmap(picture);
                  });
}

// Does not repaint, and neither does setColors: new values appear with the next update, such as
// the one in load.
void AvatarCircle::setRing(const QColor &color, int width)
{
    m_ringColor = color;
    m_ringWidth = width;
}

void AvatarCircle::setColors(const QColor &background, const QColor &text)
{
    m_backgroundColor = background;
    m_textColor = text;
}

void AvatarCircle::setPixmap(const QPixmap &pixmap)
{
    m_pixmap = pixmap;
    update();
}

void AvatarCircle::paintEvent(QPaintEvent *)
{
    const qreal d = m_diameter;
    const QRectF area(0, 0, d, d);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath circle;
    circle.addEllipse(area);
    // The clip cuts both the disc and the picture round. It is lifted before the ring and the
    // badge, as the badge reaches outside the circle.
    painter.setClipPath(circle);
    painter.fillRect(area, m_backgroundColor);
    if (m_pixmap.isNull()) {
        painter.setClipping(false);
        QFont font = this->font();
        font.setPixelSize(int(d * 0.42));
        font.setWeight(QFont::Bold);
        painter.setFont(font);
        painter.setPen(m_textColor);
        painter.drawText(area, Qt::AlignCenter, m_initial);
    } else {
        // Cover fit: the shorter side fills the circle, the longer one is cut evenly.
        const qreal factor = qMax(d / m_pixmap.height(), d / m_pixmap.width());
        const qreal w = m_pixmap.width() * factor;
        const qreal h = m_pixmap.height() * factor;
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        const QPixmap scaled =
            m_pixmap.scaled(qRound(w), qRound(h), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap(QPointF((d - w) / 2, (d - h) / 2), scaled);
    }
    painter.setClipping(false);
    if (m_ringWidth > 0 && m_ringColor.alpha() > 0) {
        const qreal w = m_ringWidth;
        painter.setPen(QPen(m_ringColor, w, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.setBrush(Qt::NoBrush);
        // A stroke is centred on its path, so insetting by half the width puts its outer edge
        // exactly on the widget's edge.
        painter.drawEllipse(QRectF(w / 2, w / 2, d - w, d - w));
    }
    if (m_showBadge)
        paintBadge(painter);
}

void AvatarCircle::paintBadge(QPainter &painter) const
{
    const qreal d = m_diameter;
    // Below a diameter of 50 the minimum of 14 applies: 40 would give 11.2 and gets 14, while 60
    // gets 16.8.
    const qreal b = qMax(d * 0.28, 14.0);
    const QRectF badge(d - b, d - b, b, b);
    painter.setPen(QPen(QColor(232, 234, 240, 180), 1));
    painter.setBrush(palette::colour(palette::kRankGold));
    painter.drawEllipse(badge);
    QFont font = this->font();
    font.setPixelSize(int(b * 0.62));
    font.setWeight(QFont::Bold);
    painter.setFont(font);
    painter.setPen(palette::colour(palette::kRankPlaceOneText));
    painter.drawText(badge, Qt::AlignCenter, QStringLiteral("人"));
}

// The box is 12 pixels larger than the avatar, which leaves a margin of 6 on each side for the
// arc.
HaloBox::HaloBox(int avatarDiameter, QWidget *parent)
    : QWidget(parent)
    , m_size(avatarDiameter + 12)
    , m_avatar(new AvatarCircle(avatarDiameter, this))
{
    setFixedSize(m_size, m_size);
    // Mouse events over the avatar go to the box instead, so the whole halo reacts as one widget.
    m_avatar->setAttribute(Qt::WA_TransparentForMouseEvents);
    const int inset = (m_size - avatarDiameter) / 2;
    m_avatar->move(inset, inset);
    m_timer = makeTicker(this, [this] {
        // 200 ticks make a full turn, about 6.6 seconds.
        m_angle += 1.8;
        update();
    });
}

bool HaloBox::ticking() const
{
    return m_timer->isActive();
}

void HaloBox::paintEvent(QPaintEvent *)
{
    const qreal s = m_size;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the gradient turns with the angle; the arc below stays where it is. The first and last
    // stops have the same colour, so no seam travels along with it.
    QConicalGradient gradient(QPointF(s / 2, s / 2), m_angle);
    gradient.setColorAt(0, palette::colour(palette::kRankHaloLight));
    gradient.setColorAt(0.28, Qt::white);
    gradient.setColorAt(0.52, palette::colour(palette::kRankGold));
    gradient.setColorAt(0.76, palette::colour(palette::kRankGoldDeep));
    gradient.setColorAt(1, palette::colour(palette::kRankHaloLight));
    painter.setPen(roundPen(QBrush(gradient)));
    painter.setBrush(Qt::NoBrush);
    // QPainter counts arcs in sixteenths of a degree. 288 degrees leave a gap of 72.
    painter.drawArc(QRectF(2, 2, s - 4, s - 4), 0, 288 * 16);
}

void HaloBox::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // A hidden halo costs no ticks, and since m_angle is kept, the turn goes on from where it
    // stopped.
    m_timer->start(kTickMs);
}

void HaloBox::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

ArcSpinner::ArcSpinner(const QString &color, int size, QWidget *parent)
    : QWidget(parent)
    , m_size(size)
    , m_color(rankingrules::parseColor(color))
{
    setFixedSize(size, size);
    m_timer = makeTicker(this, [this] {
        // 45 ticks make a full turn, about 1.5 seconds.
        m_angle += 8;
        update();
    });
}

bool ArcSpinner::ticking() const
{
    return m_timer->isActive();
}

void ArcSpinner::paintEvent(QPaintEvent *)
{
    const qreal s = m_size;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(roundPen(m_color));
    painter.setBrush(Qt::NoBrush);
    // The angle keeps growing, so it is reduced to one turn before the scaling: 728 becomes 8
    // degrees, or 128 sixteenths. Unlike in the halo, the arc itself moves.
    const int start = (qint64(m_angle) % 360) * 16;
    painter.drawArc(QRectF(2, 2, s - 4, s - 4), start, 270 * 16);
}

void ArcSpinner::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start(kTickMs);
}

void ArcSpinner::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

CrownHost::CrownHost(QWidget *parent)
    : QWidget(parent)
    , m_crownLabel(new QLabel(QStringLiteral("👑"), this))
{
    setFixedHeight(32);
    QFont font = m_crownLabel->font();
    font.setPixelSize(24);
    m_crownLabel->setFont(font);
    m_crownLabel->setStyleSheet(QStringLiteral("background: transparent;"));
    m_timer = makeTicker(this, [this] {
        // The phase is in radians, so one bob up and down takes about 114 ticks, or 3.8 seconds.
        m_phase += 0.055;
        placeCrown();
    });
}

bool CrownHost::ticking() const
{
    return m_timer->isActive();
}

void CrownHost::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
}

void CrownHost::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Centres the crown again for the new width without waiting for a tick.
    placeCrown();
}

void CrownHost::placeCrown()
{
    // Fits the label to its text first, because both coordinates depend on its size.
    m_crownLabel->adjustSize();
    const int spare = width() - m_crownLabel->width();
    // A crown wider than the host starts at the left edge instead of at a negative x.
    const int x = spare > 1 ? spare / 2 : 0;
    // The sine moves the crown at most 3 pixels above or below the vertical centre.
    const int y = int((height() - m_crownLabel->height()) / 2 + 3 * std::sin(m_phase));
    m_crownLabel->move(x, y);
}

void CrownHost::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_timer->start(kTickMs);
}

void CrownHost::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    m_timer->stop();
}

QWidget *makeCard(const QString &background, int radius, const QString &border)
{
    static int rankCardCounter = 0;
    auto *card = new QWidget;
    // A plain QWidget does not paint a style sheet background without this attribute.
    card->setAttribute(Qt::WA_StyledBackground);
    const QString name = QStringLiteral("rankCard%1").arg(++rankCardCounter);
    card->setObjectName(name);
    // Selecting by the unique object name keeps the background and border off the widgets placed
    // inside the card, which a bare rule would also style. The card has no parent yet, so the
    // caller owns it until it is placed.
    QString sheet = QStringLiteral("#%1 { background-color: %2; border-radius: %3px; }")
                        .arg(name, background)
                        .arg(radius);
    if (!border.isEmpty())
        sheet += QStringLiteral(" #%1 { border: 1px solid %2; }").arg(name, border);
    card->setStyleSheet(sheet);
    return card;
}

QLabel *makeChip(const QString &text, const QString &background, const QString &textColor)
{
    auto *chip = new QLabel(text);
    // Text that looks like markup is shown literally instead of being rendered.
    chip->setTextFormat(Qt::PlainText);
    chip->setStyleSheet(QStringLiteral("QLabel { background: %1; color: %2; font-size: 10px; "
                                       "border-radius: %3px; padding: %4px %5px; }")
                            .arg(background, textColor)
                            .arg(11)
                            .arg(3)
                            .arg(8));
    // Tall enough for its corner radius to round it.
    chip->setMinimumHeight(22);
    return chip;
}

QLabel *makeLabel(const QString &text, const char *styleSheet)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

void loadRankAvatar(AvatarCircle *circle, const QString &url, const QString &initial,
                    const QString &ringColor, int ringWidth, const QString &backgroundColor,
                    const QString &textColor)
{
    // The circle must not be null. An empty initial becomes "?", so a circle without a picture is
    // never blank.
    circle->setInitial(initial.isEmpty() ? QStringLiteral("?") : initial);
    circle->setRing(ringColor.isEmpty() ? QColor(Qt::transparent)
                                        : rankingrules::parseColor(ringColor),
                    ringWidth);
    circle->setColors(rankingrules::parseColor(backgroundColor),
                      rankingrules::parseColor(textColor));
    // Clears a badge left from an earlier use of the circle; a caller that wants one turns it on
    // after this function.
    circle->setShowBadge(false);
    circle->load(url, AvatarLoader::instance());
}

} // namespace rankingui
