/*
 * Reads list rows through their model and view, and judges painted areas from a picture. The text
 * helpers go through rowIndex and rowCount, which turn a missing view or model into an invalid
 * index or zero rows, so their results come out empty. The geometry and click helpers use the view
 * directly and need a real one.
 */
#include "support/ListRows.h"

#include "mainwindow/ContactListModel.h"
#include "mainwindow/ConversationListModel.h"

#include <QAbstractItemView>
#include <QImage>
#include <QWidget>
#include <QTest>

namespace testsupport {

QModelIndex rowIndex(const QAbstractItemView *view, int row)
{
    return view && view->model() ? view->model()->index(row, 0) : QModelIndex();
}

QVariant rowData(const QAbstractItemView *view, int row, int role)
{
    return rowIndex(view, row).data(role);
}

int rowCount(const QAbstractItemView *view)
{
    return view && view->model() ? view->model()->rowCount() : 0;
}

QStringList shownConversationIds(const QAbstractItemView *view)
{
    QStringList ids;
    for (int i = 0; i < rowCount(view); ++i) {
        // The marker is an extra entry: row 2 holding place 1 gives "<place 2>" and then its id,
        // so the list grows longer than the row count. A missing role reads as 0 and passes only
        // in row 0.
        if (rowData(view, i, ConversationListModel::PlaceRole).toInt() != i)
            ids << QStringLiteral("<place %1>").arg(i);
        ids << rowData(view, i, ConversationListModel::IdRole).toString();
    }
    return ids;
}

QStringList shownContactRows(const QAbstractItemView *view)
{
    QStringList rows;
    for (int i = 0; i < rowCount(view); ++i) {
        const QString text = rowData(view, i, Qt::DisplayRole).toString();
        switch (rowData(view, i, ContactListModel::KindRole).toInt()) {
        case contactrules::ListRow::Header:
            rows << QLatin1Char('[') + text + QLatin1Char(']');
            break;
        case contactrules::ListRow::Friend:
            rows << text;
            break;
        default:
            rows << QLatin1Char('(') + text + QLatin1Char(')');
            break;
        }
    }
    return rows;
}

int friendRowCount(const QAbstractItemView *view)
{
    int friends = 0;
    for (int i = 0; i < rowCount(view); ++i) {
        // Counts by the presence of a friend index and not by the row kind, so the index value
        // itself, 0 included, does not matter.
        if (rowData(view, i, ContactListModel::FriendIndexRole).isValid())
            ++friends;
    }
    return friends;
}

QRect rowRect(const QAbstractItemView *view, int row)
{
    return view->visualRect(rowIndex(view, row));
}

QStyleOptionViewItem rowOption(const QAbstractItemView *view, int row)
{
    QStyleOptionViewItem option;
    option.initFrom(view->viewport());
    option.font = view->font();
    option.rect = rowRect(view, row);
    return option;
}

void clickRow(QAbstractItemView *view, int row)
{
    // The event goes to the viewport because rowRect is in viewport coordinates; the view's own
    // origin may differ by its frame.
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rowRect(view, row).center());
}

bool drawnIn(const QImage &shot, const QWidget *shotOf, const QAbstractItemView *view,
             const QRect &area, const QColor &background)
{
    const QPoint origin = view->viewport()->mapTo(shotOf, QPoint());
    const qreal ratio = shot.devicePixelRatio();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        for (int x = area.left(); x <= area.right(); ++x) {
            // Maps a viewport point into `shotOf`, then scales to device pixels: with origin (10,
            // 20) and ratio 2, point (5, 5) reads pixel (30, 50).
            const QColor seen = shot.pixelColor((origin + QPoint(x, y)) * ratio);
            const int distance = qAbs(seen.red() - background.red()) +
                                 qAbs(seen.green() - background.green()) +
                                 qAbs(seen.blue() - background.blue());
            // The three channel differences are summed: 8 on each makes 24 and still passes as
            // background, 9 on each makes 27 and counts as drawn.
            if (distance > 24)
                return true;
        }
    }
    return false;
}

} // namespace testsupport
