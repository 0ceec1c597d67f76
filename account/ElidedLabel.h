#pragma once

#include <QLabel>

// A one-line label that ends with "…" where its text is wider than the label; text() stays whole.
// Its text is plain: nothing in it is read as markup, not even to size the label.
class ElidedLabel : public QLabel
{
public:
    explicit ElidedLabel(QWidget *parent = nullptr);
    explicit ElidedLabel(const QString &text, QWidget *parent = nullptr);
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
