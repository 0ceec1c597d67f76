/*
 * Feeds the delegate one value per role from a card, so painting and clicks need no access to the
 * card itself.
 */
#include "ai/LocalDiaryModel.h"

#include <QJsonDocument>

LocalDiaryModel::LocalDiaryModel(QObject *parent)
    : CardListModel(Qt::NoItemFlags, parent)
{}

void LocalDiaryModel::setCards(QVector<localdiary::Card> cards, const QString &emptyText)
{
    setRows(std::move(cards), emptyText);
}

QVariant LocalDiaryModel::rowData(const localdiary::Card &card, int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return card.title;
    case DiaryRole:
        // Carried as text, so a reader has to parse it back into an object before using the entry.
        return QString::fromUtf8(QJsonDocument(card.diary).toJson(QJsonDocument::Compact));
    case IdRole:
        return card.id;
    case EmojiRole:
        return card.emoji;
    case PreviewRole:
        return card.preview;
    case DateRole:
        return card.date;
    default:
        return {};
    }
}
