#include "ai/LocalDiaryModel.h"

#include <QJsonDocument>

void LocalDiaryModel::setCards(QVector<localdiary::Card> cards, const QString &emptyText)
{
    beginResetModel();
    m_cards = std::move(cards);
    m_emptyText = emptyText;
    endResetModel();
}

int LocalDiaryModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_cards.isEmpty() ? 1 : int(m_cards.size());
}

QVariant LocalDiaryModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    if (m_cards.isEmpty())
        return role == NoticeRole || role == Qt::DisplayRole ? QVariant(m_emptyText) : QVariant();
    const localdiary::Card &card = m_cards.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return card.title;
    case DiaryRole:
        return QString::fromUtf8(QJsonDocument(card.diary).toJson(QJsonDocument::Compact));
    case IdRole:
        return card.id;
    case EmojiRole:
        return card.emoji;
    case PreviewRole:
        return card.preview;
    case DateRole:
        return card.date;
    case NoticeRole:
        return QString();
    default:
        return {};
    }
}

Qt::ItemFlags LocalDiaryModel::flags(const QModelIndex &index) const
{
    if (!index.isValid() || m_cards.isEmpty())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
