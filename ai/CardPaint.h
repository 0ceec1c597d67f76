#pragma once

#include <QFont>
#include <QRect>
#include <QString>

class QColor;
class QPainter;

// What the AI pages' painted card lists draw alike: fonts sized as a style sheet gives them, the
// rounded card and the notice of a list without cards.
namespace cardpaint {

// The card lists' corner radius.
inline constexpr int kCardRadius = 10;

// `base` at a pixel size and weight, as a style sheet's font-size and font-weight give it.
QFont sized(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
int lineHeight(const QFont &base, int pixelSize, QFont::Weight weight = QFont::Normal);
void paintCard(QPainter *painter, const QRect &card, const QColor &fill);

// The notice row: the text centred, 13 px, placeholder grey, 40 px below the row's top.
int noticeHeight(const QFont &base);
void paintNotice(QPainter *painter, const QRect &itemRect, const QString &text, const QFont &base);

} // namespace cardpaint
