#pragma once

#include <QObject>

#include <functional>

// Turns a left press anywhere on a card, its labels included, into the card's action; a right
// press goes on to the card's menu.
class CardClickFilter : public QObject
{
public:
    CardClickFilter(std::function<void()> onClick, QObject *parent);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::function<void()> m_onClick;
};
