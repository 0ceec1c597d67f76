#pragma once

#include "core/ElidedLabel.h"

#include <QColor>
#include <QLabel>
#include <QPixmap>
#include <QString>
#include <QWidget>

class AvatarLoader;
class QTimer;

// The ranking page's painted widgets: round avatars, the first place's halo, the spinner, the
// bobbing crown and a label that elides. The animated ones tick only while shown.
namespace rankingui {

// A round avatar: the picture cut to the circle (cover fit), else an initial on a plain disc;
// an optional ring inside the edge and an optional badge in the bottom-right corner.
class AvatarCircle : public QWidget
{
    Q_OBJECT

public:
    explicit AvatarCircle(int diameter, QWidget *parent = nullptr);

    // Shows the URL's picture: a cached one at once, else the initial until a download brings
    // one. A picture that arrives after the circle moved on to another URL is not shown.
    void load(const QString &url, AvatarLoader *loader);
    void setInitial(const QString &initial) { m_initial = initial; }
    // A width of 0 or a transparent colour draws no ring.
    void setRing(const QColor &color, int width);
    void setColors(const QColor &background, const QColor &text);
    void setShowBadge(bool show) { m_showBadge = show; }
    void setPixmap(const QPixmap &pixmap);

    int diameter() const { return m_diameter; }
    QString url() const { return m_url; }
    QString initial() const { return m_initial; }
    QPixmap pixmap() const { return m_pixmap; }
    bool showBadge() const { return m_showBadge; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void paintBadge(QPainter &painter) const;

    int m_diameter;
    QString m_url;
    QString m_initial;
    QPixmap m_pixmap;
    QColor m_ringColor = Qt::transparent;
    QColor m_backgroundColor;
    QColor m_textColor;
    int m_ringWidth = 0;
    bool m_showBadge = false;
};

// A gold arc around the first place's avatar whose colours travel along it.
class HaloBox : public QWidget
{
    Q_OBJECT

public:
    explicit HaloBox(int avatarDiameter, QWidget *parent = nullptr);
    AvatarCircle *avatar() const { return m_avatar; }
    double angle() const { return m_angle; }
    bool ticking() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    double m_angle = 0;
    AvatarCircle *m_avatar;
    QTimer *m_timer;
};

// The loading indicator: a three-quarter arc that turns.
class ArcSpinner : public QWidget
{
    Q_OBJECT

public:
    ArcSpinner(const QString &color, int size, QWidget *parent = nullptr);
    double angle() const { return m_angle; }
    bool ticking() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    int m_size;
    double m_angle = 0;
    QColor m_color;
    QTimer *m_timer;
};

// Holds the crown over the first place and lets it bob up and down.
class CrownHost : public QWidget
{
    Q_OBJECT

public:
    explicit CrownHost(QWidget *parent = nullptr);
    QLabel *crownLabel() const { return m_crownLabel; }
    double phase() const { return m_phase; }
    bool ticking() const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void placeCrown();

    QLabel *m_crownLabel;
    QTimer *m_timer;
    double m_phase = 0;
};

// Builders shared by the page's cards. Each card gets a name of its own, "rankCard<n>", counting
// on for the life of the program.
QWidget *makeCard(const QString &background, int radius, const QString &border);
QLabel *makeChip(const QString &text, const QString &background, const QString &textColor);
// A plain-text label with the style sheet (palette names allowed).
QLabel *makeLabel(const QString &text, const char *styleSheet);
// Sets the circle up (initial, ring, colours, no badge) and asks AvatarLoader for its picture.
// An empty ring colour draws no ring.
void loadRankAvatar(AvatarCircle *circle, const QString &url, const QString &initial,
                    const QString &ringColor, int ringWidth, const QString &backgroundColor,
                    const QString &textColor);

} // namespace rankingui
