#pragma once

#include <QLabel>

// A one-line label that ends with "…" where its text is wider than the label; text() stays whole.
// Its text is plain: nothing in it is read as markup, not even to size the label. Any width will
// do: the text is cut to it.
class ElidedLabel : public QLabel
{
    Q_OBJECT

public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);

    // Pixels kept free at the end of the line, where a bold face's last glyph reaches past its
    // advance.
    void setEndRoom(int pixels);
    // One line high, whatever line breaks the text holds: they are drawn as spaces.
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_endRoom = 2;
};
