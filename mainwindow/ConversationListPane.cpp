#include "mainwindow/ConversationListPane.h"

#include "core/Clock.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/PaneWidgets.h"

#include <QCursor>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr int kAvatarSize = 40;
const QSize kRowSize(280, 60);
const char *const kSeedColourProperty = "seedColour";
// Item data: the row's place in the list and its conversation id.
constexpr int kPlaceRole = Qt::UserRole;
constexpr int kIdRole = Qt::UserRole + 1;

QString placeholderSheet(const QString &colour)
{
    return QStringLiteral("border-radius: 8px; background-color: %1; color: white; font-size: "
                          "16px; font-weight: bold;")
        .arg(colour);
}

// "icon_ai.png" inside the rounded 40 x 40 tile, or a null pixmap when the file is missing.
QPixmap roundedAiIcon()
{
    QPixmap icon;
    if (!icon.load(paths::iconPath(QStringLiteral("icon_ai.png"))) || icon.isNull())
        return QPixmap();
    const QPixmap scaled =
        icon.scaled(kAvatarSize, kAvatarSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    QPixmap tile(kAvatarSize, kAvatarSize);
    tile.fill(Qt::transparent);
    QPainter p(&tile);
    p.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, kAvatarSize, kAvatarSize), 8, 8);
    p.setClipPath(clip);
    p.drawPixmap(0, 0, scaled);
    return tile;
}

QLabel *rowAvatar(const convrules::Row &row, int position,
                  const ConversationListPane::AvatarLoad &load)
{
    auto *avatar = new QLabel;
    avatar->setObjectName(QStringLiteral("conversationAvatar"));
    avatar->setFixedSize(kAvatarSize, kAvatarSize);
    avatar->setAlignment(Qt::AlignCenter);
    const QString letter = convrules::avatarLetter(row.name);
    if (row.avatar == convrules::Row::Avatar::Url) {
        avatar->setText(letter);
        avatar->setStyleSheet(palette::sheet(
            "border-radius: 8px; background-color: $avatarPlaceholder; color: white; "
            "font-size: 16px; font-weight: bold;"));
        if (load)
            load(avatar, row.avatarUrl, letter, kAvatarSize);
    } else if (row.avatar == convrules::Row::Avatar::AiIcon) {
        const QPixmap icon = roundedAiIcon();
        if (icon.isNull()) {
            avatar->setStyleSheet(palette::sheet(
                "border-radius: 8px; background-color: $aiTile; color: white; font-size: 16px; "
                "font-weight: bold;"));
            avatar->setText(QStringLiteral("AI"));
        } else {
            avatar->setPixmap(icon);
            avatar->setStyleSheet(QStringLiteral("border-radius: 8px;"));
        }
    } else {
        const QString colour = convrules::placeholderColour(position);
        avatar->setProperty(kSeedColourProperty, colour);
        avatar->setStyleSheet(placeholderSheet(colour));
        avatar->setText(letter);
    }
    return avatar;
}

// The name over the last message's preview.
QVBoxLayout *rowTexts(const convrules::Row &row)
{
    auto *middle = new QVBoxLayout;
    middle->setSpacing(2);
    middle->setContentsMargins(0, 0, 0, 0);
    auto *name = new QLabel(convrules::nameLabelText(row.name));
    name->setObjectName(QStringLiteral("conversationName"));
    name->setStyleSheet(palette::sheet("font-size: 14px; color: $text; font-weight: 500;"));
    name->setFixedHeight(20);
    name->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    auto *preview = new QLabel;
    preview->setObjectName(QStringLiteral("conversationPreview"));
    preview->setStyleSheet(palette::sheet("color: $previewText; font-size: 12px;"));
    preview->setFixedHeight(18);
    preview->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    preview->setWordWrap(false);
    if (row.mentioned) {
        preview->setTextFormat(Qt::RichText);
        preview->setText(convrules::mentionedPreviewHtml(row.preview));
    } else {
        preview->setText(row.preview);
    }
    middle->addWidget(name);
    middle->addWidget(preview);
    return middle;
}

// The pin and the time over the unread badge.
QVBoxLayout *rowMarks(const convrules::Row &row)
{
    auto *right = new QVBoxLayout;
    right->setAlignment(Qt::AlignTop);
    right->setSpacing(6);
    auto *top = new QHBoxLayout;
    top->setSpacing(4);
    if (row.info.isStickTop) {
        auto *pin = new QLabel;
        pin->setObjectName(QStringLiteral("conversationPin"));
        pin->setFixedSize(16, 16);
        pin->setStyleSheet(QStringLiteral("background: transparent;"));
        pin->setPixmap(QIcon(paths::iconPath(QStringLiteral("icon_pin.png"))).pixmap(14, 14));
        top->addWidget(pin);
    }
    top->addStretch();
    auto *time = new QLabel(row.time);
    time->setObjectName(QStringLiteral("conversationTime"));
    time->setStyleSheet(
        palette::sheet("color: $timeText; font-size: 11px; background: transparent;"));
    time->setAlignment(Qt::AlignRight);
    top->addWidget(time);
    right->addLayout(top);
    if (!row.badge.isEmpty()) {
        auto *badge = new QLabel(row.badge);
        badge->setObjectName(QStringLiteral("conversationBadge"));
        badge->setMinimumWidth(18);
        badge->setFixedHeight(18);
        badge->setAlignment(Qt::AlignCenter);
        badge->setStyleSheet(palette::sheet(
            "background: $unread; color: white; border-radius: 9px; font-size: 11px; "
            "font-weight: 600; padding: 0 5px;"));
        right->addWidget(badge, 0, Qt::AlignRight);
    }
    return right;
}

} // namespace

ConversationListPane::ConversationListPane(NimService *service, QWidget *parent)
    : QWidget(parent)
    , m_service(service)
{
    setObjectName(QStringLiteral("conversationListPane"));
    m_list = panes::rowList();
    m_list->setObjectName(QStringLiteral("conversationList"));
    panes::column(this)->addWidget(m_list);
    connect(m_list, &QListWidget::itemClicked, this,
            [this](QListWidgetItem *item) { activateRow(item->data(kPlaceRole).toInt()); });

    m_refreshTimer = new QTimer(this);
    m_refreshTimer->setObjectName(QStringLiteral("conversationRefreshTimer"));
    m_refreshTimer->setSingleShot(true);
    m_refreshTimer->setInterval(kRefreshDelayMs);
    connect(m_refreshTimer, &QTimer::timeout, this, &ConversationListPane::reload);
    connectService();
}

void ConversationListPane::connectService()
{
    connect(m_service, &NimService::conversationListChanged, this,
            &ConversationListPane::scheduleRefresh);
}

void ConversationListPane::setAvatarLoader(AvatarLoad load)
{
    m_loadAvatar = std::move(load);
}

void ConversationListPane::scheduleRefresh()
{
    m_refreshTimer->start();
}

void ConversationListPane::reload()
{
    QScrollBar *scrollBar = m_list->verticalScrollBar();
    const int scroll = scrollBar->value();
    const QString currentId = currentConversationId();

    const QList<ConversationInfo> conversations =
        convrules::sortedConversations(m_service->getConversationList());
    if (conversations.isEmpty()) {
        showEmptyRow();
        scrollBar->setValue(scroll);
        emit reloaded();
        return;
    }
    convrules::Lookups lookups;
    lookups.aiPartnerAccids = m_service->aiPartnerAccids;
    lookups.aiPartnerNames = m_service->aiPartnerNames;
    lookups.aiPartnerAvatars = m_service->aiPartnerAvatars;
    NimService *service = m_service;
    lookups.avatarUrlOf = [service](const QString &id) { return service->getAvatarUrl(id); };
    lookups.mentioned = [service](const QString &id) {
        return service->isMentionedInLatestMessage(id);
    };
    const QDate today = clock::now().date();
    QList<convrules::Row> rows;
    rows.reserve(conversations.size());
    for (const ConversationInfo &info : conversations)
        rows.append(convrules::makeRow(info, lookups, today));
    applyEdits(rows);

    if (!currentId.isEmpty())
        selectConversation(currentId);
    scrollBar->setValue(scroll);
    // The list lays its rows out later and may move the bar again; put it back then too.
    QTimer::singleShot(0, this, [scrollBar, scroll] { scrollBar->setValue(scroll); });
    emit reloaded();
}

int ConversationListPane::rowOf(const QString &id) const
{
    for (int i = 0; i < m_list->count(); ++i) {
        if (m_list->item(i)->data(kIdRole).toString() == id)
            return i;
    }
    return -1;
}

bool ConversationListPane::selectConversation(const QString &id)
{
    const int row = id.isEmpty() ? -1 : rowOf(id);
    if (row < 0)
        return false;
    m_list->setCurrentItem(m_list->item(row));
    return true;
}

bool ConversationListPane::activateRow(int row)
{
    QListWidgetItem *item = m_list->item(row);
    if (!item)
        return false;
    const QString id = item->data(kIdRole).toString();
    if (id.isEmpty())
        return false;
    bool known = false;
    for (const ConversationInfo &conversation : m_service->getConversationList())
        known = known || conversation.conversationId == id;
    if (!known)
        return false;
    m_service->resetUnreadCount(id);
    selectConversation(id);
    emit conversationActivated(id);
    return true;
}

bool ConversationListPane::activateConversation(const QString &id)
{
    const int row = id.isEmpty() ? -1 : rowOf(id);
    if (row < 0)
        return false;
    m_list->setCurrentItem(m_list->item(row));
    activateRow(row);
    return true;
}

QString ConversationListPane::currentConversationId() const
{
    const QListWidgetItem *current = m_list->currentItem();
    return current ? current->data(kIdRole).toString() : QString();
}

void ConversationListPane::showEmptyRow()
{
    m_list->clear();
    m_shownRows.clear();
    auto *item = new QListWidgetItem(QStringLiteral("暂无会话，请在通讯录中选择好友开始聊天"));
    item->setTextAlignment(Qt::AlignCenter);
    item->setFlags(Qt::NoItemFlags);
    item->setSizeHint(QSize(280, 80));
    auto *widget = new QWidget;
    auto *layout = new QVBoxLayout(widget);
    layout->setContentsMargins(20, 40, 20, 40);
    auto *label = new QLabel(QStringLiteral("暂无会话"));
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(palette::sheet("color: $cardHint; font-size: 14px;"));
    layout->addWidget(label);
    m_list->addItem(item);
    m_list->setItemWidget(item, widget);
}

void ConversationListPane::applyEdits(const QList<convrules::Row> &rows)
{
    // The empty-state row carries no id, so it never takes part in a diff.
    if (m_shownRows.isEmpty())
        m_list->clear();
    const auto setRow = [this, &rows](QListWidgetItem *item, int target) {
        m_list->setItemWidget(item, buildRow(rows[target], target));
    };
    for (const convrules::Edit &edit : convrules::diffById(m_shownRows, rows)) {
        switch (edit.kind) {
        case convrules::Edit::Remove:
            delete m_list->takeItem(edit.at);
            break;
        case convrules::Edit::Insert: {
            auto *item = new QListWidgetItem;
            item->setSizeHint(kRowSize);
            m_list->insertItem(edit.at, item);
            setRow(item, edit.target);
            break;
        }
        case convrules::Edit::Move: {
            QListWidgetItem *item = m_list->takeItem(edit.from);
            m_list->insertItem(edit.at, item);
            setRow(item, edit.target);
            break;
        }
        case convrules::Edit::Update:
            setRow(m_list->item(edit.at), edit.target);
            break;
        }
    }
    m_shownRows = rows;
    // Positions shift around a moved row: its neighbours keep their widgets but take the data
    // and the placeholder colour of their new place.
    for (int i = 0; i < m_list->count(); ++i) {
        QListWidgetItem *item = m_list->item(i);
        item->setData(kPlaceRole, i);
        item->setData(kIdRole, rows[i].info.conversationId);
        QWidget *widget = m_list->itemWidget(item);
        auto *avatar =
            widget ? widget->findChild<QLabel *>(QStringLiteral("conversationAvatar")) : nullptr;
        if (avatar && rows[i].avatar == convrules::Row::Avatar::Placeholder) {
            const QString colour = convrules::placeholderColour(i);
            if (avatar->property(kSeedColourProperty).toString() != colour) {
                avatar->setProperty(kSeedColourProperty, colour);
                avatar->setStyleSheet(placeholderSheet(colour));
            }
        }
    }
}

QWidget *ConversationListPane::buildRow(const convrules::Row &row, int position)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("conversationRow"));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);
    layout->addWidget(rowAvatar(row, position, m_loadAvatar));
    layout->addLayout(rowTexts(row), 1);
    layout->addLayout(rowMarks(row), 0);

    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    const ConversationInfo info = row.info;
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, info](const QPoint &) { showMenu(info); });
    return widget;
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
        m_service->stickTopConversation(info.conversationId, !info.isStickTop, info.isTeam);
    } else if (chosen == read) {
        m_service->markConversationRead(info.conversationId);
    } else if (chosen == mute) {
        m_service->setConversationDoNotDisturb(info.conversationId, !info.isMuted, info.isTeam);
    } else if (chosen == summary) {
        emit summaryRequested(info);
    } else if (chosen == remove) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                        QStringLiteral("确定要删除该会话吗？"), QMessageBox::Yes | QMessageBox::No,
                        this);
        if (mainseams::run(box) == QMessageBox::Yes)
            m_service->deleteConversation(info.conversationId, info.isTeam);
    }
}
