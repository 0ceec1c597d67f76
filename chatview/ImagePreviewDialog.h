#pragma once

#include <QDialog>
#include <QPixmap>
#include <QPoint>
#include <QString>
#include <QStringList>

class QLabel;
class QScrollArea;

// The dark picture viewer: fits the picture to the window, zooms with the wheel, pans by
// dragging, closes on Esc or a plain click (not the second click of a double-click, whose first
// opened it), steps through its pictures with the arrow keys, and offers save-as, copy and
// open-with in its context menu.
class ImagePreviewDialog : public QDialog
{
    Q_OBJECT

public:
    ImagePreviewDialog(const QStringList &paths, int index, QWidget *parent = nullptr);
    // The names the pictures were sent with, in the order of the paths: "另存为" proposes them
    // in place of the names of the copies kept here.
    void setSentNames(const QStringList &names) { m_sentNames = names; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool loadCurrent();
    void relayout();
    void zoomBy(double factor);
    void scheduleRelayout();
    QString currentPath() const;
    bool handleMouse(QEvent *event);
    bool secondClick(QMouseEvent *event);
    bool endClick(QMouseEvent *event);
    void saveCurrentAs();

    QStringList paths;
    int index = 0;
    double zoom = 1.0;
    bool autoFit = true;
    QLabel *label = nullptr;
    QScrollArea *scrollArea = nullptr;
    QPixmap picture;
    QString loadedPath;
    QPoint pressPosition;
    QPoint pressScrollValues;
    bool pressed = false;
    bool dragged = false;
    bool doubleClicked = false; // the press under way is a double-click's second
    bool retryPending = false;
    bool resizeLayoutPending = false;
    QStringList m_sentNames;
};
