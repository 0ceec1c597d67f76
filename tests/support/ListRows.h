#pragma once

#include <QModelIndex>
#include <QRect>
#include <QStyleOptionViewItem>
#include <QStringList>
#include <QVariant>

class QAbstractItemView;
class QColor;
class QImage;
class QWidget;

// What the side lists show, read from their models and views as a user meets them.
namespace testsupport {

QModelIndex rowIndex(const QAbstractItemView *view, int row);
QVariant rowData(const QAbstractItemView *view, int row, int role);
int rowCount(const QAbstractItemView *view);
// The conversation ids of the conversation list, top to bottom; a row whose place role
// disagrees with its place shows as "<place n>" before its id.
QStringList shownConversationIds(const QAbstractItemView *view);
// The contacts list: "[key]" for a header, the name for a friend row, "(text)" for a notice.
QStringList shownContactRows(const QAbstractItemView *view);
// The friend rows of a contacts list, letter headers and notices left out.
int friendRowCount(const QAbstractItemView *view);
// The style option a view paints the row with: its rectangle and the view's font.
QStyleOptionViewItem rowOption(const QAbstractItemView *view, int row);
// A left click in the middle of the row.
void clickRow(QAbstractItemView *view, int row);
// The row's rectangle in the view's viewport.
QRect rowRect(const QAbstractItemView *view, int row);
// Whether any pixel of the rectangle (viewport coordinates of the view, in a picture of
// `shotOf`) lies far from `background`: text or marks are drawn there.
bool drawnIn(const QImage &shot, const QWidget *shotOf, const QAbstractItemView *view,
             const QRect &area, const QColor &background);

} // namespace testsupport
