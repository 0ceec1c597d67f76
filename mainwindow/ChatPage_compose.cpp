#include "mainwindow/ChatPage.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/EmojiTable.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "mainwindow/ChatOpenRules.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/MentionRules.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Helpers of the chat input: the @-member picker of team chats and the emoji panel.

namespace {

// Item roles of a picker row.
constexpr int kAccountRole = Qt::UserRole;
constexpr int kEveryoneRole = Qt::UserRole + 1;
constexpr int kNameRole = Qt::UserRole + 2;

constexpr int kPickerWidth = 320;
constexpr int kPickerHeight = 400;
constexpr int kPickerRowHeight = 40;
constexpr int kBadgeSize = 28;

constexpr int kPanelWidth = 304;
constexpr int kPanelHeight = 240;
constexpr int kPanelGap = 6; // between the panel's bottom and the anchor's top
constexpr int kEmojiColumns = 8;
constexpr int kEmojiButtonSize = 34;
constexpr int kEmojiIconSize = 26;

QWidget *mentionRowWidget(const AvatarFill &loadAvatar, const mentionrules::Row &row)
{
    auto *widget = new QWidget;
    auto *layout = new QHBoxLayout(widget);
    layout->setContentsMargins(6, 4, 6, 4);
    layout->setSpacing(10);
    auto *badge = new QLabel;
    badge->setObjectName(QStringLiteral("mentionBadge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    if (row.everyone) {
        badge->setStyleSheet(
            palette::sheet("border-radius: 14px; background-color: $mentionAll; "
                           "color: $onAccent; font-size: 14px; font-weight: bold;"));
        badge->setText(QStringLiteral("@"));
    } else {
        badge->setStyleSheet(
            palette::sheet("border-radius: 14px; background-color: "
                           "$avatarPlaceholder; color: $onAccent; font-size: 13px;"));
        const QString initial = convrules::avatarLetter(row.name);
        badge->setText(initial);
        if (!row.avatarUrl.isEmpty() && loadAvatar)
            loadAvatar(badge, row.avatarUrl, initial, kBadgeSize);
    }
    auto *name = new QLabel(row.name);
    name->setObjectName(QStringLiteral("mentionName"));
    name->setStyleSheet(palette::sheet("font-size: 13px; color: $menuText;"));
    layout->addWidget(badge);
    layout->addWidget(name, 1);
    return widget;
}

void addMentionRow(const AvatarFill &loadAvatar, QListWidget *list,
                   const mentionrules::Row &row)
{
    auto *item = new QListWidgetItem;
    item->setData(kAccountRole, row.accid);
    item->setData(kEveryoneRole, row.everyone ? 1 : 0);
    item->setData(kNameRole, row.name);
    item->setSizeHint(QSize(0, kPickerRowHeight));
    list->addItem(item);
    list->setItemWidget(item, mentionRowWidget(loadAvatar, row));
}

// The row back from a clicked item's roles.
mentionrules::Row rowOf(const QListWidgetItem *item)
{
    mentionrules::Row row;
    row.accid = item->data(kAccountRole).toString();
    row.everyone = item->data(kEveryoneRole).toInt() == 1;
    row.name = item->data(kNameRole).toString();
    return row;
}

} // namespace

void ChatPage::showMentionPicker()
{
    // Only a team the conversation list knows; otherwise the typed "@" stays plain text.
    NimService *service = m_service;
    if (m_conversationId.isEmpty() ||
        !openrules::isTeamConversation(m_conversationId, service->getConversationList()))
        return;
    const QString teamId = m_conversationId;
    const QList<TeamMemberData> members = service->getTeamMembers(teamId);
    // The answer fills the cache for the next "@"; the list opened now stays as it is.
    if (members.isEmpty())
        service->fetchTeamMembers(teamId);
    const QList<mentionrules::Row> rows = mentionrules::pickerRows(
        members, service->currentUser.accid, service->getMyTeamMemberType(teamId),
        [service, teamId](const QString &accid) {
            return service->getTeamMemberNick(teamId, accid);
        },
        [service](const QString &accid) { return service->getDisplayName(accid); });

    auto *dialog = new QDialog(this);
    dialog->setObjectName(QStringLiteral("mentionPicker"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setWindowTitle(QStringLiteral("@ 群成员"));
    dialog->setFixedSize(kPickerWidth, kPickerHeight);
    dialog->setStyleSheet(palette::sheet(
        "QDialog { background: $pane; } QLabel { color: $menuText; background: transparent; }"));
    auto *layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(10);
    auto *heading = new QLabel(QStringLiteral("@ 群成员"));
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    layout->addWidget(heading);
    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("mentionList"));
    list->setStyleSheet(palette::sheet(
        "QListWidget { background: $field; border: 1px solid $overlaySubtle; border-radius: 8px; }"
        "QListWidget::item { padding: 2px 6px; }"
        "QListWidget::item:hover { background: $pickHover; }"));
    layout->addWidget(list, 1);
    for (const mentionrules::Row &row : rows)
        addMentionRow(m_loadAvatar, list, row);

    connect(list, &QListWidget::itemClicked, dialog, [this, dialog](QListWidgetItem *item) {
        const QString text =
            mentionrules::applyPick(rowOf(item), m_mentionAccounts, m_mentionAllPicked);
        m_input->insertText(text);
        dialog->accept();
    });
    dialog->exec();
}

void ChatPage::showEmojiPanel(QWidget *anchor)
{
    if (!anchor)
        return;
    auto *panel = new QWidget(this, Qt::Popup);
    panel->setObjectName(QStringLiteral("emojiPanel"));
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->setStyleSheet(palette::sheet("QWidget { background-color: $field; border: 1px solid "
                                        "$popupBorder; border-radius: 10px; }"));
    auto *layout = new QVBoxLayout(panel);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->setSpacing(0);

    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("emojiScrollArea"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(palette::sheet(
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { width: 6px; background: transparent; }"
        "QScrollBar::handle:vertical { background: $popupScrollHandle; border-radius: 3px; }"
        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }"));

    auto *grid = new QWidget;
    grid->setObjectName(QStringLiteral("emojiGrid"));
    grid->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    auto *gridLayout = new QGridLayout(grid);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    gridLayout->setSpacing(2);
    const QString directory = emojiDirectory();
    const QString buttonSheet =
        palette::sheet("QToolButton { background: transparent; border: none; border-radius: 6px; }"
                       "QToolButton:hover { background: $overlaySubtle; }");
    const QList<QPair<QString, QString>> &table = emojiTable();
    for (int i = 0; i < table.size(); ++i) {
        const QString code = table.at(i).first;
        auto *button = new QToolButton;
        // A missing picture leaves a button without icon that still inserts its code.
        button->setIcon(QIcon(directory + table.at(i).second));
        button->setIconSize(QSize(kEmojiIconSize, kEmojiIconSize));
        button->setFixedSize(kEmojiButtonSize, kEmojiButtonSize);
        button->setToolTip(code);
        button->setCursor(Qt::PointingHandCursor);
        button->setStyleSheet(buttonSheet);
        connect(button, &QToolButton::clicked, panel, [this, panel, code] {
            m_input->insertText(code);
            panel->close();
        });
        gridLayout->addWidget(button, i / kEmojiColumns, i % kEmojiColumns);
    }
    scroll->setWidget(grid);
    layout->addWidget(scroll);
    panel->setFixedSize(kPanelWidth, kPanelHeight);

    const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
    panel->move(corner.x(), corner.y() - kPanelHeight - kPanelGap);
    panel->show();
}
