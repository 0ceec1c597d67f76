/*
 * Opens two pickers that end in text inserted into the chat input: a modal list of team members
 * and a popup grid of emojis. The member rows come from one function, run at opening and again
 * when name cards arrive, so both passes follow the same rules. A picked member also passes
 * through mentionrules::applyPick with the open chat's mention picks, while an emoji leaves
 * nothing behind but its code. Each picker closes after one pick and takes its child objects and
 * connections with it.
 */
#include "mainwindow/ChatPage.h"

#include "chatview/ChatInputWidget.h"
#include "chatview/EmojiTable.h"
#include "core/AvatarLoader.h"
#include "core/Palette.h"
#include "core/Session.h"
#include "im/Contacts.h"
#include "im/Teams.h"
#include "mainwindow/BadgeRowDelegate.h"
#include "mainwindow/BadgeRowModel.h"
#include "mainwindow/ConversationListRules.h"
#include "mainwindow/MentionRules.h"
#include "mainwindow/OpenChat.h"

#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QListView>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

// Helpers of the chat input: the @-member picker of team chats and the emoji panel.

namespace {

constexpr int kPickerWidth = 320;
constexpr int kPickerHeight = 400;
constexpr int kPickerRowHeight = 40;
constexpr int kBadgeSize = 28;

// Depends on the grid's measures: 8 buttons of 34px and 7 gaps of 2px make 286px, and the two 8px
// margins bring it to 302px. More columns or larger buttons need a wider panel.
constexpr int kPanelWidth = 304;
constexpr int kPanelHeight = 240;
constexpr int kPanelGap = 6; // between the panel's bottom and the anchor's top
constexpr int kEmojiColumns = 8;
constexpr int kEmojiButtonSize = 34;
constexpr int kEmojiIconSize = 26;

// A picker row: the round badge ("@" on its own colour for everyone, else the initial or the
// member's picture) and the name; the hovered row tinted.
BadgeRowDelegate::Look mentionRowLook()
{
    BadgeRowDelegate::Look look;
    look.rowHeight = kPickerRowHeight;
    // The vertical padding and the badge fill the row exactly: 6 + 28 + 6 = 40, the row height.
    look.rowPadding = QMargins(12, 6, 12, 6);
    look.badgeSize = kBadgeSize;
    // Half of 28 is 14, which turns the square badge into a circle.
    look.badgeRadius = kBadgeSize / 2;
    look.badgeFill = palette::colour(palette::kAvatarPlaceholder);
    look.everyoneFill = palette::colour(palette::kMentionAll);
    look.nameColour = palette::colour(palette::kMenuText);
    look.hoverFill = palette::colour(palette::kPickHover);
    return look;
}

BadgeRowModel::Row badgeRow(const mentionrules::Row &row)
{
    BadgeRowModel::Row badge;
    // The account travels as the row's key, and the click handler reads it back from there to
    // build the mention.
    badge.key = row.accid;
    badge.everyone = row.everyone;
    badge.name = row.name;
    badge.badgeText = row.everyone ? QStringLiteral("@") : convrules::avatarLetter(row.name);
    badge.pictureUrl = row.everyone ? QString() : row.avatarUrl;
    return badge;
}

// A reset lays the list out anew: only names that changed are worth one.
bool sameNames(const BadgeRowModel &model, const QVector<BadgeRowModel::Row> &rows)
{
    // Checked first because the loop indexes both sides by the same i. Names are compared position
    // by position, so a new order counts as a change while a new picture URL alone does not.
    if (model.rowCount() != rows.size())
        return false;
    for (int i = 0; i < rows.size(); ++i) {
        if (model.rowAt(i).name != rows.at(i).name)
            return false;
    }
    return true;
}

} // namespace

void ChatPage::showMentionPicker()
{
    // Only in a team chat; otherwise the typed "@" stays plain text.
    const ChatServices &services = m_services;
    if (!m_chat->isTeam())
        return;
    const QString teamId = m_chat->id();
    const QList<TeamMemberData> members = services.teams->getTeamMembers(teamId);
    // The answer fills the cache for the next "@"; the list opened now stays as it is.
    if (members.isEmpty())
        services.teams->fetchTeamMembers(teamId);
    // Captures by value, the services included, because it runs again from a signal later on. The
    // member list stays as it was at opening, but nicknames, display names and the user's own role
    // are looked up on each run, which is how a second run can yield better names.
    const auto pickerRows = [services, teamId, members] {
        const QList<mentionrules::Row> rows = mentionrules::pickerRows(
            members, services.session->user().accid, services.teams->getMyTeamMemberType(teamId),
            [teams = services.teams, teamId](const QString &accid) {
                return teams->getTeamMemberNick(teamId, accid);
            },
            [contacts = services.contacts](const QString &accid) {
                return contacts->getDisplayName(accid);
            });
        QVector<BadgeRowModel::Row> badgeRows;
        for (const mentionrules::Row &row : rows)
            badgeRows.append(badgeRow(row));
        return badgeRows;
    };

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
    auto *model = new BadgeRowModel(dialog);
    model->setRows(pickerRows());
    // Members who are not friends are known by their account alone until their name cards come;
    // the open list takes the names as they arrive.
    QList<QString> unnamed;
    for (const TeamMemberData &member : members) {
        // An unknown account is recognised by its display name being the account itself: "u1001"
        // shown as "u1001" is asked for, "u1001" shown as "Anna" is not. A team nickname makes no
        // difference here.
        if (services.contacts->getDisplayName(member.accid) == member.accid)
            unnamed.append(member.accid);
    }
    if (!unnamed.isEmpty()) {
        // Connected before the fetch so that even an immediate answer is caught. The signal is not
        // filtered by account; cards of others also run this, and the name comparison spares the
        // list a reset then. With the model as context the connection ends with the dialog.
        connect(services.contacts, &Contacts::userInfoFetched, model, [model, pickerRows] {
            QVector<BadgeRowModel::Row> rows = pickerRows();
            if (!sameNames(*model, rows))
                model->setRows(std::move(rows));
        });
        services.contacts->fetchUserInfoFromSDK(unnamed);
    }
    // The view takes ownership of neither its delegate nor its model, so both are children of the
    // dialog.
    auto *delegate = new BadgeRowDelegate(mentionRowLook(), dialog);
    delegate->setAvatarPicture(m_avatarPicture);
    auto *list = new QListView;
    list->setObjectName(QStringLiteral("mentionList"));
    list->setStyleSheet(palette::sheet(
        "QListView { background: $field; border: 1px solid $overlaySubtle; border-radius: 8px; }"));
    list->setModel(model);
    list->setItemDelegate(delegate);
    // Lets the hover tint follow the pointer while no mouse button is pressed.
    list->setMouseTracking(true);
    list->viewport()->setAttribute(Qt::WA_Hover);
    // The view may measure one row and use its size for the rest, which holds only while rows
    // share one height.
    list->setUniformItemSizes(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Pictures load after the rows are first painted; a finished download repaints the list
    // without touching the model.
    connect(AvatarLoader::instance(), &AvatarLoader::downloadFinished, list->viewport(),
            qOverload<>(&QWidget::update));
    layout->addWidget(list, 1);

    connect(list, &QListView::clicked, dialog, [this, dialog, model](const QModelIndex &index) {
        const BadgeRowModel::Row &picked = model->rowAt(index.row());
        // Rebuilt from what the model keeps: account, everyone flag and name. The avatar URL stays
        // empty.
        mentionrules::Row row;
        row.accid = picked.key;
        row.everyone = picked.everyone;
        row.name = picked.name;
        const QString text =
            mentionrules::applyPick(row, m_chat->mentionAccounts, m_chat->mentionAll);
        m_input->insertText(text);
        dialog->accept();
    });
    // Deletes the dialog before returning, because of WA_DeleteOnClose, so the pointer must not be
    // used after this.
    dialog->exec();
}

void ChatPage::showEmojiPanel(QWidget *anchor)
{
    if (!anchor)
        return;
    auto *panel = new QWidget(this, Qt::Popup);
    panel->setObjectName(QStringLiteral("emojiPanel"));
    // The panel is shown without blocking and outlives this function; a click outside closes the
    // popup, and closing frees it.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    // The QWidget rule reaches the children as well, so the scroll area, grid and buttons carry
    // sheets of their own to drop the fill and border.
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
        // The code is captured by value for the later click. Closing only schedules the deletion,
        // so the clicked button still exists until its signal is done.
        connect(button, &QToolButton::clicked, panel, [this, panel, code] {
            m_input->insertText(code);
            panel->close();
        });
        // Fills row by row: entry 19 lands in row 2, column 3, both counted from 0.
        gridLayout->addWidget(button, i / kEmojiColumns, i % kEmojiColumns);
    }
    scroll->setWidget(grid);
    layout->addWidget(scroll);
    panel->setFixedSize(kPanelWidth, kPanelHeight);

    // A popup is a window of its own and is placed in screen coordinates. With the anchor's top at
    // 700 the panel starts at 700 - 240 - 6 = 454, its left edge on the anchor's.
    const QPoint corner = anchor->mapToGlobal(QPoint(0, 0));
    panel->move(corner.x(), corner.y() - kPanelHeight - kPanelGap);
    panel->show();
}
