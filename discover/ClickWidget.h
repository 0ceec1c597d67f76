#pragma once

#include <QAbstractButton>
#include <QEvent>
#include <QMouseEvent>
#include <QWidget>

#include <climits>
#include <functional>

// A container that turns a left click on itself, or on the plain widgets inside it, into one call
// of its action. Buttons inside keep their own clicks. Fill it, assign onClick, then call
// watchChildren once the children are complete; children added later are not watched.
class ClickWidget : public QWidget
{
public:
    explicit ClickWidget(QWidget *parent = nullptr)
        : QWidget(parent)
    {
    }

    // Empty: the widget behaves like a plain QWidget.
    std::function<void()> onClick;

    void watchChildren()
    {
        installEventFilter(this);
        const QList<QWidget *> children = findChildren<QWidget *>();
        for (QWidget *child : children) {
            if (!qobject_cast<QAbstractButton *>(child))
                child->installEventFilter(this);
        }
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        const bool button = event->type() == QEvent::MouseButtonPress ||
                            event->type() == QEvent::MouseButtonRelease;
        if (!onClick || !button)
            return QWidget::eventFilter(watched, event);
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() != Qt::LeftButton ||
            !inside(mapFromGlobal(rounded(mouse->globalPosition()))))
            return QWidget::eventFilter(watched, event);
        mouse->accept();
        if (event->type() == QEvent::MouseButtonPress) {
            m_pressed = true;
            return true;
        }
        m_pressed = false;
        run();
        return true;
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        if (onClick && event->button() == Qt::LeftButton && inside(rounded(event->position()))) {
            m_pressed = true;
            event->accept();
            return;
        }
        m_pressed = false;
        QWidget::mousePressEvent(event);
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (onClick && event->button() == Qt::LeftButton && m_pressed &&
            inside(rounded(event->position()))) {
            m_pressed = false;
            run();
            event->accept();
            return;
        }
        m_pressed = false;
        QWidget::mouseReleaseEvent(event);
    }

private:
    // Each coordinate rounded half away from zero, within the int range.
    static QPoint rounded(const QPointF &point)
    {
        const auto round = [](qreal v) {
            return qRound(qBound(qreal(INT_MIN) + 1, v, qreal(INT_MAX) - 1));
        };
        return QPoint(round(point.x()), round(point.y()));
    }

    bool inside(const QPoint &local) const
    {
        return local.x() >= 0 && local.x() < width() && local.y() >= 0 && local.y() < height();
    }

    // A copy runs, so an action that replaces onClick (or rebuilds the page) stays alive.
    void run()
    {
        const std::function<void()> action = onClick;
        action();
    }

    bool m_pressed = false;
};
