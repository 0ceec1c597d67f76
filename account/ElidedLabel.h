#pragma once

#include <QLabel>

// A one-line label that ends with "…" where its text is wider than the label; text() stays whole.
class ElidedLabel : public QLabel
{
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
};
