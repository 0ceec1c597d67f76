#include "mainwindow/ConversationListPane.h"

#include "core/Clock.h"
#include "core/Palette.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "mainwindow/ConversationListModel.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/PaneWidgets.h"

#include <QCursor>
#include <QHash>
#include <QItemSelectionModel>
#include <QListView>
#include <QMenu>
#include <QMessageBox>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

ConversationListPane::ConversationListPane(Conversations *conversations, Contacts *contacts,
                                           QWidget *parent)
    : QWidget(parent)
    , m_conversations(conversations)
    , m_contacts(contacts)
{
    setObjectName(QStringLiteral("conversationListPane"));
    m_model = new ConversationListModel(this);
    m_delegate = new ConversationListDelegate(this);
    m_list = panes::rowView();
    m_list->setObjectName(QStringLiteral("conversationList"));
    m_list->setUniformItemSizes(true);
    m_list->setItemDelegate(m_delegate);
    m_list->setModel(m_model);
    m_list->setContextMenuPolicy(Qt::CustomContextMenu);
    panes::column(this)->addWidget(m_list);
    connect(m_list, &QListView::clicked, this,
            [this](const QModelIndex &index) { activateRow(index.row()); });
    connect(m_list, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        const QModelIndex index = m_list->indexAt(at);
        if (index.isValid() && !m_model->showsEmptyRow())
            showMenu(index.data(ConversationListModel::InfoRole).value<ConversationInfo>());
    });
    connectService();
}

void ConversationListPane::connectService()
{
    // Every change of a row reaches the rows by this one road, once per event-loop turn.
    connect(m_conversations, &Conversations::rowsChanged, this,
            &ConversationListPane::applyChangedRows);
}

void ConversationListPane::setAvatarPicture(rowpaint::AvatarPicture picture)
{
    m_delegate->setAvatarPicture(std::move(picture));
    m_list->viewport()->update();
}

void ConversationListPane::avatarArrived(const QString &)
{
    m_list->viewport()->update();
}

void ConversationListPane::applyChangedRows(const QStringList &ids)
{
    if (!refreshChangedRows(ids))
        reload();
}

void ConversationListPane::keepScroll(const std::function<void()> &change)
{
    QScrollBar *scrollBar = m_list->verticalScrollBar();
    const int scroll = scrollBar->value();
    QString currentId = currentConversationId();
    if (currentId.isEmpty())
        currentId = m_openedId;
    change();
    // A selected conversation that left the list hands its selection to no other row.
    if (!currentId.isEmpty() && !selectConversation(currentId))
        m_list->selectionModel()->clear();
    scrollBar->setValue(scroll);
    // The view lays its rows out later and may move the bar again; put it back then too.
    QTimer::singleShot(0, this, [scrollBar, scroll] { scrollBar->setValue(scroll); });
}

bool ConversationListPane::refreshChangedRows(const QStringList &ids)
{
    if (ids.isEmpty() || ids.size() > kMostRowsApart || m_model->showsEmptyRow() ||
        clock::now().date() != m_rowsDay)
        return false;
    // The changed conversations are few: a walk comparing ids, stopped once all are found, costs
    // less than hashing every id of a long list. The first row of an id counts.
    QHash<QString, ConversationInfo> found;
    const QList<ConversationInfo> conversations = m_conversations->getConversationList();
    for (const ConversationInfo &info : conversations) {
        if (ids.contains(info.conversationId) && !found.contains(info.conversationId)) {
            found.insert(info.conversationId, info);
            if (found.size() == ids.size())
                break;
        }
    }
    QStringList gone;
    QStringList withoutPicture;
    for (const QString &id : ids) {
        const auto it = found.constFind(id);
        if (it == found.constEnd())
            gone.append(id);
        else if (it->avatarUrl.isEmpty())
            withoutPicture.append(id);
    }
    QHash<QString, QString> avatars;
    QSet<QString> mentioned;
    // Each id's own row was read above and holds no picture.
    const convrules::Lookups lookups =
        lookupsFor(withoutPicture, Contacts::AvatarSearch::FriendsOnly, avatars, mentioned);
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (m_conversations->isMentionedInLatestMessage(it.key()))
            mentioned.insert(it.key());
    }
    QList<convrules::Row> rows;
    rows.reserve(found.size());
    for (const ConversationInfo &info : std::as_const(found)) {
        const int shown = m_model->rowOf(info.conversationId);
        rows.append(convrules::makeRow(info, lookups, m_rowsDay,
                                       shown < 0 ? nullptr : &m_model->rowAt(shown)));
    }
    keepScroll([&] { m_model->updateRows(rows, gone); });
    emit reloaded();
    return true;
}

void ConversationListPane::reload()
{
    keepScroll([this] { m_model->setRows(wantedRows()); });
    emit reloaded();
}

convrules::Lookups ConversationListPane::lookupsFor(const QStringList &ids,
                                                    Contacts::AvatarSearch search,
                                                    QHash<QString, QString> &avatars,
                                                    QSet<QString> &mentioned) const
{
    avatars = m_contacts->avatarUrls(ids, search);
    convrules::Lookups lookups;
    lookups.aiPartnerAccids = m_contacts->aiPartnerAccids();
    lookups.aiPartnerNames = m_contacts->aiPartnerNames();
    lookups.aiPartnerIcons = m_contacts->aiPartnerIcons();
    lookups.avatarUrlOf = [&avatars](const QString &id) { return avatars.value(id); };
    lookups.mentioned = [&mentioned](const QString &id) { return mentioned.contains(id); };
    return lookups;
}

// The rows of the service's list. Lookups are made once for all rows, and a row whose message
// and time did not change since the rows shown keeps their texts.
QList<convrules::Row> ConversationListPane::wantedRows()
{
    const QList<ConversationInfo> conversations =
        convrules::sortedConversations(m_conversations->getConversationList());
    QStringList withoutPicture;
    for (const ConversationInfo &info : conversations) {
        if (info.avatarUrl.isEmpty())
            withoutPicture.append(info.conversationId);
    }
    QHash<QString, QString> avatars;
    QSet<QString> mentioned = m_conversations->mentionedConversations();
    const convrules::Lookups lookups =
        lookupsFor(withoutPicture, Contacts::AvatarSearch::FriendsAndRows, avatars, mentioned);

    const QDate today = clock::now().date();
    const bool sameDay = today == m_rowsDay;
    m_rowsDay = today;
    QList<convrules::Row> rows;
    rows.reserve(conversations.size());
    // The rows shown are in the same order, mostly in the same places: each is looked for just
    // after the one before.
    int next = 0;
    for (const ConversationInfo &info : conversations) {
        const int shown = sameDay ? m_model->shownPlace(info.conversationId, next) : -1;
        if (shown >= 0)
            next = shown + 1;
        rows.append(
            convrules::makeRow(info, lookups, today, shown < 0 ? nullptr : &m_model->rowAt(shown)));
    }
    return rows;
}

bool ConversationListPane::selectConversation(const QString &id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return false;
    m_list->setCurrentIndex(m_model->index(row));
    return true;
}

void ConversationListPane::showOpened(const QString &id)
{
    m_openedId = id;
    if (!selectConversation(id))
        m_list->selectionModel()->clear();
}

bool ConversationListPane::activateRow(int row)
{
    const QString id = m_model->index(row).data(ConversationListModel::IdRole).toString();
    if (id.isEmpty())
        return false;
    bool known = false;
    for (const ConversationInfo &conversation : m_conversations->getConversationList())
        known = known || conversation.conversationId == id;
    if (!known)
        return false;
    m_conversations->resetUnreadCount(id);
    // The chat this opens is the row's: the window does not tell the list again.
    showOpened(id);
    emit conversationActivated(id);
    return true;
}

bool ConversationListPane::activateConversation(const QString &id)
{
    const int row = m_model->rowOf(id);
    if (row < 0)
        return false;
    m_list->setCurrentIndex(m_model->index(row));
    activateRow(row);
    return true;
}

QString ConversationListPane::currentConversationId() const
{
    return m_list->currentIndex().data(ConversationListModel::IdRole).toString();
}

int ConversationListPane::unreadTotal() const
{
    return m_model->unreadTotal();
}

void ConversationListPane::showMenu(const ConversationInfo &info)
{
    QMenu menu(this);
    menu.setStyleSheet(palette::sheet(
        "QMenu { background-color: $field; border: 1px solid rgba(255,255,255,0.1); "
        "border-radius: 8px; padding: 4px; }"
        "QMenu::item { color: $menuText; font-size: 13px; padding: 8px 24px; border-radius: 4px; }"
        "QMenu::item:selected { background-color: $menuSelected; }"));
    QAction *pin =
        menu.addAction(info.isStickTop ? QStringLiteral("取消置顶") : QStringLiteral("置顶聊天"));
    QAction *read = menu.addAction(QStringLiteral("标记已读"));
    QAction *mute =
        menu.addAction(info.isMuted ? QStringLiteral("取消免打扰") : QStringLiteral("消息免打扰"));
    menu.addSeparator();
    QAction *summary = menu.addAction(QStringLiteral("AI 总结聊天记录"));
    menu.addSeparator();
    QAction *remove = menu.addAction(QStringLiteral("删除会话"));
    QAction *chosen = menu.exec(QCursor::pos());
    if (!chosen)
        return;
    if (chosen == pin) {
        m_conversations->stickTopConversation(info.conversationId, !info.isStickTop, info.isTeam);
    } else if (chosen == read) {
        m_conversations->markConversationRead(info.conversationId);
    } else if (chosen == mute) {
        m_conversations->setConversationDoNotDisturb(info.conversationId, !info.isMuted,
                                                     info.isTeam);
    } else if (chosen == summary) {
        emit summaryRequested(info);
    } else if (chosen == remove) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                        QStringLiteral("确定要删除该会话吗？"), QMessageBox::Yes | QMessageBox::No,
                        this);
        if (mainseams::run(box) == QMessageBox::Yes)
            m_conversations->deleteConversation(info.conversationId, info.isTeam);
    }
}
