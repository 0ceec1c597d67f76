#include "mainwindow/MainWindow.h"

#include "core/NimService.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/MainWindowSeams.h"

#include <QCursor>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

// The conversation list: rows rebuilt from the IM layer's list, changed in place by a diff by
// conversation id, and each row's menu.

namespace {

constexpr int kRefreshDelayMs = 300;
constexpr int kAvatarSize = 40;
const QSize kRowSize(280, 60);
const char *const kSeedColourProperty = "seedColour";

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

} // namespace

void MainWindow::connectConversationList()
{
    // The list lives as long as the window, so its clicks need no context object.
    connect(conversationList, &QListWidget::itemClicked, [this](QListWidgetItem *item) {
        onConversationItemClicked(item->data(Qt::UserRole).toInt());
    });
}

void MainWindow::connectConversations()
{
    connect(NimService::instance(), &NimService::conversationListChanged, this,
            [this] { scheduleConversationListRefresh(); });
}

void MainWindow::scheduleConversationListRefresh()
{
    if (!conversationRefreshTimer) {
        conversationRefreshTimer = new QTimer(this);
        conversationRefreshTimer->setObjectName(QStringLiteral("conversationRefreshTimer"));
        conversationRefreshTimer->setSingleShot(true);
        connect(conversationRefreshTimer, &QTimer::timeout, this,
                [this] { loadConversationList(); });
    }
    conversationRefreshTimer->start(kRefreshDelayMs);
}

void MainWindow::loadConversationList()
{
    updateUnreadCount();
    QScrollBar *scrollBar = conversationList->verticalScrollBar();
    const int scroll = scrollBar->value();
    const QListWidgetItem *current = conversationList->currentItem();
    const QString currentId = current ? current->data(Qt::UserRole + 1).toString() : QString();

    NimService *service = NimService::instance();
    const QList<ConversationInfo> conversations =
        convrules::sortedConversations(service->getConversationList());
    if (conversations.isEmpty()) {
        showEmptyConversationRow();
        scrollBar->setValue(scroll);
        return;
    }
    convrules::Lookups lookups;
    lookups.aiPartnerAccids = service->aiPartnerAccids;
    lookups.aiPartnerNames = service->aiPartnerNames;
    lookups.aiPartnerAvatars = service->aiPartnerAvatars;
    lookups.avatarUrlOf = [service](const QString &id) { return service->getAvatarUrl(id); };
    lookups.mentioned = [service](const QString &id) {
        return service->isMentionedInLatestMessage(id);
    };
    const QDate today = QDate::currentDate();
    QList<convrules::Row> rows;
    rows.reserve(conversations.size());
    for (const ConversationInfo &info : conversations)
        rows.append(convrules::makeRow(info, lookups, today));
    applyConversationEdits(rows);

    if (!currentId.isEmpty()) {
        for (int i = 0; i < conversationList->count(); ++i) {
            QListWidgetItem *item = conversationList->item(i);
            if (item->data(Qt::UserRole + 1).toString() == currentId) {
                conversationList->setCurrentItem(item);
                break;
            }
        }
    }
    scrollBar->setValue(scroll);
    QTimer::singleShot(0, this, [scrollBar, scroll] { scrollBar->setValue(scroll); });
}

void MainWindow::showEmptyConversationRow()
{
    conversationList->clear();
    shownConversationRows.clear();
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
    conversationList->addItem(item);
    conversationList->setItemWidget(item, widget);
}

void MainWindow::applyConversationEdits(const QList<convrules::Row> &rows)
{
    // The empty-state row carries no id, so it never takes part in a diff.
    if (shownConversationRows.isEmpty())
        conversationList->clear();
    const auto setRow = [this, &rows](QListWidgetItem *item, int target) {
        conversationList->setItemWidget(item, buildConversationRow(rows[target], target));
    };
    for (const convrules::Edit &edit : convrules::diffById(shownConversationRows, rows)) {
        switch (edit.kind) {
        case convrules::Edit::Remove:
            delete conversationList->takeItem(edit.at);
            break;
        case convrules::Edit::Insert: {
            auto *item = new QListWidgetItem;
            item->setSizeHint(kRowSize);
            conversationList->insertItem(edit.at, item);
            setRow(item, edit.target);
            break;
        }
        case convrules::Edit::Move: {
            QListWidgetItem *item = conversationList->takeItem(edit.from);
            conversationList->insertItem(edit.at, item);
            setRow(item, edit.target);
            break;
        }
        case convrules::Edit::Update:
            setRow(conversationList->item(edit.at), edit.target);
            break;
        }
    }
    shownConversationRows = rows;
    // Positions shift around a moved row: its neighbours keep their widgets but take the data
    // and the placeholder colour of their new place.
    for (int i = 0; i < conversationList->count(); ++i) {
        QListWidgetItem *item = conversationList->item(i);
        item->setData(Qt::UserRole, i);
        item->setData(Qt::UserRole + 1, rows[i].info.conversationId);
        QWidget *widget = conversationList->itemWidget(item);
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

QWidget *MainWindow::buildConversationRow(const convrules::Row &row, int position)
{
    auto *widget = new QWidget;
    widget->setObjectName(QStringLiteral("conversationRow"));
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(16, 10, 16, 10);
    layout->setSpacing(12);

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
        loadAvatar(avatar, row.avatarUrl, letter, kAvatarSize);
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
    layout->addWidget(avatar);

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
    layout->addLayout(middle, 1);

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
    layout->addLayout(right, 0);

    widget->setContextMenuPolicy(Qt::CustomContextMenu);
    const ConversationInfo info = row.info;
    connect(widget, &QWidget::customContextMenuRequested, this,
            [this, info](const QPoint &) { showConversationMenu(info); });
    return widget;
}

void MainWindow::showConversationMenu(const ConversationInfo &info)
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
    NimService *service = NimService::instance();
    if (!chosen)
        return;
    if (chosen == pin) {
        service->stickTopConversation(info.conversationId, !info.isStickTop, info.isTeam);
    } else if (chosen == read) {
        service->markConversationRead(info.conversationId);
    } else if (chosen == mute) {
        service->setConversationDoNotDisturb(info.conversationId, !info.isMuted, info.isTeam);
    } else if (chosen == summary) {
        showConversationSummaryDialog(info);
    } else if (chosen == remove) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("确认删除"),
                        QStringLiteral("确定要删除该会话吗？"), QMessageBox::Yes | QMessageBox::No,
                        this);
        if (mainseams::run(box) == QMessageBox::Yes)
            service->deleteConversation(info.conversationId, info.isTeam);
    }
}

void MainWindow::onConversationItemClicked(int row)
{
    QListWidgetItem *item = conversationList->item(row);
    if (!item)
        return;
    const QString id = item->data(Qt::UserRole + 1).toString();
    if (id.isEmpty())
        return;
    NimService *service = NimService::instance();
    bool known = false;
    for (const ConversationInfo &conversation : service->getConversationList())
        known = known || conversation.conversationId == id;
    if (!known)
        return;
    service->resetUnreadCount(id);
    for (int i = 0; i < conversationList->count(); ++i) {
        if (conversationList->item(i)->data(Qt::UserRole + 1).toString() == id) {
            conversationList->setCurrentItem(conversationList->item(i));
            break;
        }
    }
    showChatWindow(id);
}
