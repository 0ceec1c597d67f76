#pragma once

#include <QAbstractScrollArea>
#include <QElapsedTimer>
#include <QHash>
#include <QPixmap>
#include <QVector>

#include <functional>

class QTimer;
class TranscriptDelegate;
class TranscriptModel;

// The scrolling column of the transcript: rows of a TranscriptModel stacked with the column's
// margins and spacing, sitting at the bottom while they are fewer than the view is high, painted
// by a TranscriptDelegate. Only the rows in and near view are measured (once per row); the rest
// stand at a guessed height until they come near, and the rows in view keep their place (or the
// view its bottom) when a guess is put right. Only the rows in view are painted.
class TranscriptView : public QAbstractScrollArea
{
    Q_OBJECT

public:
    TranscriptView(TranscriptModel *model, TranscriptDelegate *delegate, QWidget *parent = nullptr);

    // The row's rectangle in the viewport's coordinates; null for a row out of range.
    QRect rowRect(int row) const;
    // The row under a point of the viewport, -1 for none.
    int rowAt(const QPoint &point) const;
    // The whole column's height: margins, rows and the spacing between them (rows far from view
    // at their guessed height).
    int contentHeight() const;
    // Shows what changed now rather than at the next frame: rows measured, the scroll bar's
    // range current.
    void ensureLayout();
    // Scrolls so the row shows with the margins above and below where it can.
    void ensureRowVisible(int row, int topMargin, int bottomMargin);

    void setBackground(const QPixmap &picture);
    bool hasBackground() const { return !m_background.isNull(); }
    // Rows by key that are not painted (an effect stands in for them), or painted blurred.
    void setRowHidden(quint64 key, bool hidden);
    bool isRowHidden(quint64 key) const { return m_hidden.contains(key); }
    void setRowBlur(quint64 key, qreal radius);
    qreal rowBlur(quint64 key) const { return m_blur.value(key, 0); }
    // The frame over a row found by scrollToMessage; a null rectangle takes it away.
    void setHighlight(quint64 key);
    quint64 highlightedKey() const { return m_highlight; }
    // The row alone as it is painted, at the screen's ratio.
    QPixmap renderRow(int row) const;
    // The avatar picture a row shows; null for the placeholder.
    void setAvatarSource(std::function<QPixmap(int row)> source);

signals:
    // The content moved in the viewport (scroll, rows added above, a resize).
    void contentMoved();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;

private:
    // Changes are measured and shown once a frame, however many come in between.
    void invalidateFrom(int row);
    void scheduleFrame();
    void showChanges();
    // Tops from the heights known or guessed, then the rows near view measured.
    void measure() const;
    void layoutTops() const;
    // Measures the rows near the view at that scroll value; returns the first whose height was
    // not the guess, -1 for none.
    int measureNearView(int value) const;
    // Measures the rows near view, sets the scroll range and keeps the rows in view where they
    // were (or the view at the bottom); returns the first row put right, -1 for none.
    int settle();
    int anchorRow(int value) const; // the row whose place a correction keeps
    int heightAt(int row) const;    // measured, or guessed while the row is far from view
    void updateScrollRange();
    int topOffset() const; // the room above the rows while they do not fill the view
    void paintBackground(QPainter &painter) const;
    void paintOneRow(QPainter &painter, int row, const QRect &rect) const;

    TranscriptModel *m_model;
    TranscriptDelegate *m_delegate;
    mutable QVector<int> m_tops; // each row's top in the column, margins included
    mutable int m_valid = 0;     // rows whose top and height are current
    mutable int m_measuredWidth = -1;
    mutable int m_contentHeight = 0; // as last measured
    int m_shownHeight = 0;           // as the scroll bar's range last took it
    int m_changedFrom = -1;          // the first row changed since the last frame; -1 for none
    bool m_settling = false;
    QTimer *m_frameTimer = nullptr;
    QElapsedTimer m_lastFrame;
    QPixmap m_background;
    QHash<quint64, bool> m_hidden;
    QHash<quint64, qreal> m_blur;
    quint64 m_highlight = 0;
    std::function<QPixmap(int)> m_avatarSource;
};
