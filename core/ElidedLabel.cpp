/*
 * Sizes come from QLabel and then lose the height its line breaks added, while painting bypasses
 * QLabel and draws one cut line itself. The stored text is never altered, so each paint cuts it
 * afresh to the current width.
 */
#include "core/ElidedLabel.h"

#include <QPainter>

ElidedLabel::ElidedLabel(QWidget *parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
}

ElidedLabel::ElidedLabel(const QString &text, QWidget *parent)
    : ElidedLabel(parent)
{
    setText(text);
}

void ElidedLabel::setEndRoom(int pixels)
{
    m_endRoom = pixels;
    // A repaint is enough, since neither size hint depends on this value.
    update();
}

namespace {

// How much taller the label's own measure makes the text for its line breaks.
int extraLinesHeight(const QFontMetrics &metrics, const QString &text, Qt::Alignment alignment)
{
    if (!text.contains(QLatin1Char('\n')))
        return 0;
    const QRect room(0, 0, 2000, 2000);
    const int flags = int(alignment) | Qt::TextExpandTabs;
    // Both measures differ only in the single-line flag: with 16-pixel lines and no leading, two
    // breaks give 48 - 16 = 32.
    return metrics.boundingRect(room, flags, text).height() -
           metrics.boundingRect(room, flags | Qt::TextSingleLine, text).height();
}

} // namespace

QSize ElidedLabel::sizeHint() const
{
    const QSize hint = QLabel::sizeHint();
    return QSize(hint.width(),
                 hint.height() - extraLinesHeight(fontMetrics(), text(), alignment()));
}

QSize ElidedLabel::minimumSizeHint() const
{
    return QSize(0, QLabel::minimumSizeHint().height() -
                        extraLinesHeight(fontMetrics(), text(), alignment()));
}

void ElidedLabel::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    const QRect area = contentsRect();
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(area, int(alignment()) | Qt::TextSingleLine,
                     fontMetrics().elidedText(text(), Qt::ElideRight, area.width() - m_endRoom));
}
