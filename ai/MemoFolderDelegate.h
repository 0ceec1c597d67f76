#pragma once

#include "ai/CardListDelegate.h"

// Paints the rows of a MemoFolderModel: a folder's card ("📁", the name, "%1 条" with its memo
// count and "›") or the notice of an empty list, and turns a click on a card into its opening.
class MemoFolderDelegate : public CardListDelegate
{
    Q_OBJECT

public:
    using CardListDelegate::CardListDelegate;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;

signals:
    void folderClicked(int folderId, const QString &name);

protected:
    void cardClicked(const QPoint &pos, const QStyleOptionViewItem &option,
                     const QModelIndex &index) override;
};
