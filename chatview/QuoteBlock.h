#pragma once

#include <QWidget>

// The quoted message inside a reply's bubble; a left press asks to jump to the quoted message.
class QuoteBlock : public QWidget
{
    Q_OBJECT

public:
    explicit QuoteBlock(QWidget *parent = nullptr);

signals:
    void clicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
