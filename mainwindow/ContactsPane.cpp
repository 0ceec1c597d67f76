/*
 * Builds the contacts column and keeps its list in step with Contacts. A changed friend list,
 * typed search text and a tab click all lead to reload, which takes the current friends, has
 * contactrules make the rows, gives them to the model and rebuilds the letter bar from the header
 * rows. The active tab in m_filter and the search field decide what is listed, and m_letterRows
 * maps each letter to its header's row. Clicks on friends and on the add and team buttons leave
 * the pane as signals.
 */
#include "mainwindow/ContactsPane.h"

#include "core/Palette.h"
#include "im/Contacts.h"
#include "mainwindow/ContactListDelegate.h"
#include "mainwindow/ContactListModel.h"
#include "mainwindow/ContactRules.h"
#include "mainwindow/PaneWidgets.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWideButtonHeight = 40;

// The $ names are palette placeholders, so the sheet must go through palette::sheet before a
// widget gets it.
const char *const kWideButtonSheet =
    "QPushButton { background: $field; color: $text; border: none; border-radius: 8px; "
    "padding-left: 16px; font-size: 14px; text-align: left; margin: 8px 12px; }"
    "QPushButton:hover { background: $fieldHover; }"
    "QPushButton:pressed { background: $pane; }";

QPushButton *wideButton(const QString &text)
{
    // Created without a parent; the layout it is added to gives it to that layout's widget, which
    // then owns it.
    auto *button = new QPushButton(text);
    button->setAttribute(Qt::WA_StyledBackground);
    button->setFixedHeight(kWideButtonHeight);
    button->setStyleSheet(palette::sheet(kWideButtonSheet));
    return button;
}

} // namespace

// The service is kept as a plain pointer that reload and activateFriend use unchecked, so it must
// not be null and must outlive its use here.
ContactsPane::ContactsPane(Contacts *contacts, QWidget *parent)
    : QWidget(parent)
    , m_contacts(contacts)
{
    setStyleSheet(QStringLiteral("background: transparent;"));
    QVBoxLayout *layout = panes::column(this);
    layout->addWidget(buildHeader());
    layout->addWidget(panes::separatorLine(false));
    layout->addWidget(buildTeamButtons());
    layout->addWidget(buildTabs());
    // The only part with a stretch, so the list takes all the height the rows above leave.
    layout->addWidget(buildListRow(), 1);
    // These two come last: the styles need the buttons made by buildTabs, and the connections need
    // the search field and the list view.
    updateTabStyles();
    connectService();
}

QWidget *ContactsPane::buildHeader()
{
    QHBoxLayout *headerLayout = nullptr;
    QWidget *header = panes::row(58, 12, 12, 12, 8, 8, &headerLayout);
    m_searchEdit = panes::searchField(QStringLiteral("搜索联系人..."), "0 12px");
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    QPushButton *add =
        panes::iconButton(QStringLiteral("icon_add.png"), QStringLiteral("添加好友"));
    add->setObjectName(QStringLiteral("addFriendButton"));
    connect(add, &QPushButton::clicked, this, &ContactsPane::addFriendRequested);
    headerLayout->addWidget(m_searchEdit, 1);
    headerLayout->addWidget(add);
    return header;
}

QWidget *ContactsPane::buildTeamButtons()
{
    auto *box = new QWidget;
    QVBoxLayout *layout = panes::column(box);
    QPushButton *createTeam = wideButton(QStringLiteral("  发起群聊"));
    connect(createTeam, &QPushButton::clicked, this, &ContactsPane::createTeamRequested);
    layout->addWidget(createTeam);
    auto *teamsBox = new QWidget;
    QVBoxLayout *teamsLayout = panes::column(teamsBox);
    QPushButton *myTeams = wideButton(QStringLiteral("  我的群聊"));
    connect(myTeams, &QPushButton::clicked, this, &ContactsPane::myTeamsRequested);
    teamsLayout->addWidget(myTeams);
    layout->addWidget(teamsBox);
    return box;
}

QWidget *ContactsPane::buildTabs()
{
    auto *tabRow = new QWidget;
    auto *tabLayout = new QHBoxLayout(tabRow);
    tabLayout->setContentsMargins(12, 4, 12, 6);
    tabLayout->setSpacing(8);
    const QStringList texts = {QStringLiteral("全部"), QStringLiteral("注册用户"),
                               QStringLiteral("未注册用户")};
    // The tab value doubles as the index into `texts` and, through the append below, into m_tabs,
    // so the texts must stay in the order of the Tab enum, which starts at 0 without gaps.
    for (int tab = contactrules::AllTab; tab <= contactrules::UnregisteredTab; ++tab) {
        auto *button = new QPushButton(texts.at(tab));
        button->setAttribute(Qt::WA_StyledBackground);
        button->setFixedHeight(28);
        button->setCursor(Qt::PointingHandCursor);
        connect(button, &QPushButton::clicked, this, [this, tab] { selectTab(tab); });
        tabLayout->addWidget(button);
        m_tabs.append(button);
    }
    tabLayout->addStretch();
    return tabRow;
}

QWidget *ContactsPane::buildListRow()
{
    auto *listRow = new QWidget;
    auto *listLayout = new QHBoxLayout(listRow);
    listLayout->setContentsMargins(0, 0, 0, 0);
    listLayout->setSpacing(0);
    // A view does not own its model or delegate, so the pane is made the parent of both.
    m_model = new ContactListModel(this);
    m_delegate = new ContactListDelegate(this);
    m_friendList = panes::rowView();
    m_friendList->setObjectName(QStringLiteral("friendList"));
    m_friendList->setItemDelegate(m_delegate);
    m_friendList->setModel(m_model);
    // Friend rows are as wide as the list; a sideways bar would only cover the last row.
    m_friendList->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_letterIndexBar = new QWidget;
    m_letterIndexBar->setObjectName(QStringLiteral("letterIndexBar"));
    m_letterIndexBar->setFixedWidth(20);
    m_letterIndexLayout = new QVBoxLayout(m_letterIndexBar);
    m_letterIndexLayout->setContentsMargins(0, 6, 4, 6);
    m_letterIndexLayout->setSpacing(0);
    // Keeps the empty bar's layout in the same shape as rebuildLetterBar leaves it, with a stretch
    // at the end.
    m_letterIndexLayout->addStretch();
    listLayout->addWidget(m_friendList, 1);
    listLayout->addWidget(m_letterIndexBar);
    return listRow;
}

void ContactsPane::connectService()
{
    connect(m_contacts, &Contacts::friendListChanged, this, &ContactsPane::reload);
    connect(m_searchEdit, &QLineEdit::textChanged, this, &ContactsPane::reload);
    connect(m_friendList, &QListView::clicked, this, [this](const QModelIndex &index) {
        // Headers and notices give an invalid variant. Without the check below, toInt would turn
        // it into 0 and a click on a notice would open the first friend.
        const QVariant row = index.data(ContactListModel::FriendIndexRole);
        if (row.isValid())
            activateFriend(row.toInt());
    });
}

void ContactsPane::setAvatarPicture(rowpaint::AvatarPicture picture)
{
    // The delegate only stores the picture, so the repaint has to be asked for here. It goes to
    // the viewport, the widget the rows are drawn on.
    m_delegate->setAvatarPicture(std::move(picture));
    m_friendList->viewport()->update();
}

// Which picture came is not looked at: the visible rows are all repainted. The model stays as it
// is, so selection and scroll position are kept.
void ContactsPane::avatarArrived(const QString &)
{
    m_friendList->viewport()->update();
}

QString ContactsPane::searchText() const
{
    // Trimmed, as matchesSearch expects; a field with only spaces counts as no search.
    return m_searchEdit->text().trimmed();
}

void ContactsPane::selectTab(int tab)
{
    // Set first, because both calls below read it.
    m_filter = tab;
    updateTabStyles();
    reload();
}

void ContactsPane::updateTabStyles()
{
    const QString active = palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 14px; "
        "padding: 0 14px; font-size: 12px; }");
    const QString inactive = palette::sheet(
        "QPushButton { background: $field; color: $textSecondary; border: none; border-radius: "
        "14px; padding: 0 14px; font-size: 12px; }"
        "QPushButton:hover { background: $fieldHover; color: $text; }");
    // Works by position: button i was appended for tab value i.
    for (int i = 0; i < m_tabs.size(); ++i)
        m_tabs[i]->setStyleSheet(i == m_filter ? active : inactive);
}

void ContactsPane::reload()
{
    // One copy serves the rows and the empty check below, so both see the same state of the list.
    const QList<FriendInfo> friends = m_contacts->getFriendList();
    // Only friends whose record has no picture are looked up; listRows uses the result as the
    // fallback for them.
    QStringList withoutPicture;
    for (const FriendInfo &info : friends) {
        if (info.avatarUrl.isEmpty())
            withoutPicture.append(info.accid);
    }
    const QList<contactrules::ListRow> rows =
        contactrules::listRows(friends, m_filter, searchText(), m_contacts->aiPartnerAccids(),
                               m_contacts->avatarUrls(withoutPicture));
    // Before the early return, so that the loading notice still replaces the old rows when there
    // are no friends.
    m_model->setRows(rows);
    // Without friends the letter bar keeps the groups it had.
    if (friends.isEmpty())
        return;
    // Built anew from the rows just set: a header "A" with two friends followed by "B" gives A at
    // row 0 and B at row 3. The map must be full before rebuildLetterBar, which reads it for each
    // button.
    m_letterRows.clear();
    QStringList keys;
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i).kind != contactrules::ListRow::Header)
            continue;
        keys.append(rows.at(i).text);
        m_letterRows.insert(rows.at(i).text, i);
    }
    rebuildLetterBar(keys);
}

void ContactsPane::rebuildLetterBar(const QStringList &keys)
{
    // takeAt hands over the layout item but not its widget, so the two are disposed of separately.
    // The loop also removes the closing stretch, which is why one is added again at the end. The
    // buttons go by deleteLater, once control is back in the event loop.
    while (QLayoutItem *item = m_letterIndexLayout->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const QString sheet = palette::sheet(
        "QPushButton { border: none; background: transparent; color: $groupHeader; font-size: "
        "10px; font-weight: 600; padding: 0; } QPushButton:hover { color: $accent; }");
    for (const QString &key : keys) {
        auto *button = new QPushButton(key);
        button->setObjectName(QStringLiteral("letterButton"));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedHeight(14);
        button->setStyleSheet(sheet);
        // The row number is copied into the button's handler, so it holds for the rows of this
        // rebuild and is checked against the model again on a click.
        const int headerRow = m_letterRows.value(key, -1);
        connect(button, &QPushButton::clicked, this,
                [this, headerRow] { scrollToHeader(headerRow); });
        m_letterIndexLayout->addWidget(button, 0, Qt::AlignHCenter);
    }
    m_letterIndexLayout->addStretch();
    // A search or tab that leaves no friends has no keys, and the bar is hidden until some return.
    m_letterIndexBar->setVisible(!keys.isEmpty());
}

void ContactsPane::scrollToHeader(int headerRow)
{
    // When the friend list has become empty, the old letter buttons remain while the model holds
    // only the notice: a button for row 3 then gets -1 from a row count of 1 and does not scroll.
    const int row = contactrules::letterTargetRow(headerRow, m_model->rowCount());
    if (row >= 0)
        m_friendList->scrollTo(m_model->index(row), QAbstractItemView::PositionAtTop);
}

void ContactsPane::activateFriend(int index)
{
    // The index dates from the last reload while the list is fetched now, so the bounds check
    // keeps a list that has since become shorter from being read past its end.
    const QList<FriendInfo> friends = m_contacts->getFriendList();
    if (index >= 0 && index < friends.size())
        emit friendActivated(friends.at(index));
}
