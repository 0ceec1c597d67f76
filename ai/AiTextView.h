#pragma once

#include "ai/GrowingTextLayout.h"

#include <QColor>
#include <QMargins>
#include <QWidget>

// Plain text that grows at its end, selectable with the mouse: the Tuppo page's bubbles and the
// chat AI panel's answer. A piece appended lays out only the text's last lines and keeps the
// sizes it asks of its layout as it goes; what is painted is what meets the exposed area.
class AiTextView : public QWidget
{
    Q_OBJECT

public:
    struct Looks
    {
        QColor background; // none when invalid
        QColor text;
        int radius = 0;
        int fontPx = 13;
        QMargins padding;
        // Lines wrap at this width and the view is as wide as its widest line plus the padding,
        // up to it; 0: lines wrap at the view's width less the padding, given by its layout.
        int maxWidth = 0;
        // Pixels added to the widest line's advance: a line's last glyph may reach past it.
        int slack = 0;
    };

    explicit AiTextView(const Looks &looks, const QString &text = QString(),
                        QWidget *parent = nullptr);

    QString text() const { return m_layout.text(); }
    void setText(const QString &text);
    void append(const QString &piece);
    void setTextColour(const QColor &colour);
    QColor textColour() const { return m_looks.text; }
    const GrowingTextLayout &textLayout() const { return m_layout; }
    QString selectedText() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;

private:
    // The text's top left corner in the view.
    QPointF textOrigin() const;
    int positionAt(const QPoint &point) const;
    // Text grown: new sizes for the layout that places the view, the new lines painted.
    void grown(qreal oldHeight, qreal oldWidest, bool oldWraps);
    void select(int anchor, int cursor);

    Looks m_looks;
    GrowingTextLayout m_layout;
    int m_anchor = 0;
    int m_cursor = 0;
};
