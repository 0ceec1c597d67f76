#pragma once

#include "chatview/TranscriptRow.h"

#include <QAbstractItemDelegate>
#include <QCache>
#include <QRect>

class QTextDocument;

// Lays out and paints the transcript's rows. A row's rectangle spans the view's width; every
// rectangle below is relative to the row's top-left corner.
class TranscriptDelegate : public QAbstractItemDelegate
{
    Q_OBJECT

public:
    struct Geometry
    {
        int height = 0;
        QRect avatar;
        QRect sender;
        QRect bubble; // what the menu and the clicks belong to: bubble, picture, pill or card
        QRect quote;
        QRect text;   // the text area inside a text bubble
        QRect mark;   // the failure or pending mark of an own row
    };

    // What the view asks to be painted on top of a row.
    struct Look
    {
        QPixmap avatar; // the row's avatar picture, null for the placeholder
    };

    explicit TranscriptDelegate(QObject *parent = nullptr);
    ~TranscriptDelegate() override;

    // The row's height at the view's width, measured once and kept in the row.
    int heightOf(const TranscriptRow &row, int width) const;
    // The height kept from an earlier measure at that width; -1 while the row is unmeasured.
    int knownHeightOf(const TranscriptRow &row, int width) const;
    // A guess from the row's kind alone, for rows far from view that are not measured yet.
    static int estimatedHeightOf(const TranscriptRow &row);
    Geometry geometryOf(const TranscriptRow &row, int width) const;
    void paintRow(QPainter *painter, const TranscriptRow &row, const QRect &rect,
                  const Look &look) const;

    // The laid-out text of a text row, kept for the rows recently measured or painted.
    QTextDocument *documentOf(const TranscriptRow &row) const;
    void forget(quint64 key) const;
    void forgetAll() const;

    // QAbstractItemDelegate, for rows of a TranscriptModel
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

private:
    mutable QCache<quint64, QTextDocument> m_documents;
};
