#pragma once

#include <QPixmap>
#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QPushButton;

// Takes a picture of a region of the screen: hides its owner window, covers the screen with a
// dimmed grab of it, lets the user drag a rectangle and puts that region, in device pixels, on
// the clipboard. It deletes itself when closed and brings the owner back however it closes.
class ScreenshotWidget : public QWidget
{
    Q_OBJECT

public:
    // Where the picture comes from: the primary screen's grab by default; tests and sessions
    // where the platform cannot grab (Wayland) hand in their own.
    struct Screen
    {
        QRect geometry;
        qreal devicePixelRatio = 1.0;
        std::function<QPixmap()> grab;
    };
    static Screen primaryScreen();

    explicit ScreenshotWidget(QWidget *owner, Screen screen = primaryScreen());

signals:
    void screenshotTaken(const QPixmap &pixmap);
    void screenshotCanceled();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void grabScreen();
    QRect selectionRect() const;
    void placeButtons();
    void hideButtons();
    void dropSelection();
    void confirmSelection();

    QPixmap m_screenPicture;
    QPoint m_pressPoint;
    QPoint m_currentPoint;
    bool m_dragging = false;
    bool m_hasSelection = false;
    qreal m_devicePixelRatio = 1.0;
    QLabel *m_sizeLabel = nullptr;
    QPointer<QWidget> m_owner;
    QPushButton *m_confirmButton = nullptr;
    QPushButton *m_cancelButton = nullptr;
    std::function<QPixmap()> m_grab;
};
