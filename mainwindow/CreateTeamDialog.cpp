/*
 * Lets the user name a group and tick its members; the caller reads teamName and members after the
 * dialog is accepted. fillFriends turns the registered contacts into checkable rows, and the rows'
 * check states are the only record of the selection. A tick fires itemChanged, on which
 * updateChips rebuilds the chip strip and the count from members; typing in the search box only
 * hides rows, so ticks survive it. submit accepts once there is a name and at least one member,
 * and otherwise warns and stays open.
 */
#include "mainwindow/CreateTeamDialog.h"

#include "core/DarkLooks.h"
#include "core/Palette.h"
#include "im/Contacts.h"
#include "mainwindow/MainWindowSeams.h"
#include "mainwindow/TeamRules.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QPixmap>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 600;
constexpr int kNameHeight = 40;
constexpr int kSearchHeight = 36;
constexpr int kStripHeight = 52;
constexpr int kChipSize = 36;
constexpr int kButtonWidth = 100;
// The button sheets round by 20px, half this height, which gives fully round ends; change both
// together.
constexpr int kButtonHeight = 40;
// A row lays out its check box, its icon and its text in that order; a blank icon this wide is
// the gap after the box, which the style sheet cannot give (it moves the box, not the text).
constexpr int kCheckGap = 2;

const char *const kHeadingSheet = "font-size: 18px; font-weight: 600; color: $dialogText;";
const char *const kSmallSheet = "color: $dialogHint; font-size: 13px;";
// %1 is the font size, filled in by field() after palette::sheet has replaced the colours.
const char *const kFieldSheet =
    "QLineEdit { background: $field; border: 1px solid $dialogButton; border-radius: 8px; "
    "padding: 0 12px; color: $dialogText; font-size: %1px; }"
    "QLineEdit:focus { border: 1px solid $accent; }";
// The items' left padding sits on the list: the style sheet moves a padded item's check box but
// not its text, which the box would cover.
const char *const kListSheet =
    "QListWidget { background: $field; border: 1px solid $dialogButton; border-radius: 8px; "
    "padding-left: 8px; }"
    "QListWidget::item { padding: 8px 8px 8px 0; color: $dialogText; }"
    "QListWidget::item:hover { background: $dialogButton; }";
const char *const kStripSheet =
    "QScrollArea { background: $field; border: 1px solid $dialogButton; border-radius: 8px; }"
    "QScrollBar:horizontal { height: 6px; background: transparent; }"
    "QScrollBar::handle:horizontal { background: $stripScrollHandle; border-radius: 3px; }"
    "QScrollBar::add-line:horizontal, QScrollBar::sub-line:horizontal { width: 0; }";
const char *const kChipSheet = "border-radius: 8px; background-color: $avatarPlaceholder; "
                               "color: $onAccent; font-size: 14px; font-weight: bold;";
const char *const kCancelSheet =
    "QPushButton { background: $dialogButton; color: $dialogText; border: none; "
    "border-radius: 20px; font-size: 14px; }"
    "QPushButton:hover { background: $dialogButtonHover; }";
const char *const kCreateSheet =
    "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 20px; "
    "font-size: 14px; }"
    "QPushButton:hover { background: $accentLight; }"
    "QPushButton:pressed { background: $accentHover; }";

QLabel *smallLabel(const QString &text)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet(kSmallSheet));
    return label;
}

QLineEdit *field(const QString &placeholder, int height, int fontSize)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setFixedHeight(height);
    edit->setStyleSheet(palette::sheet(kFieldSheet).arg(fontSize));
    return edit;
}

// Built on the first call and then shared by the rows. A QPixmap needs the running application, so
// this cannot be a constant at namespace scope.
QIcon gapIcon()
{
    static const QIcon icon = [] {
        QPixmap blank(kCheckGap, 1);
        blank.fill(Qt::transparent);
        return QIcon(blank);
    }();
    return icon;
}

QPushButton *button(const QString &text, const char *sheet)
{
    auto *b = new QPushButton(text);
    b->setFixedSize(kButtonWidth, kButtonHeight);
    b->setCursor(Qt::PointingHandCursor);
    b->setStyleSheet(palette::sheet(sheet));
    return b;
}

} // namespace

// Contacts has to outlive the dialog. In this body loadAvatar names the parameter, already moved
// from; the member of that name is what updateChips uses. Widgets are made without parents and get
// them from the layouts they join.
CreateTeamDialog::CreateTeamDialog(Contacts *contacts, const QList<FriendInfo> &friends,
                                   AvatarLoader loadAvatar, QWidget *parent)
    : QDialog(parent)
    , m_contacts(contacts)
    , loadAvatar(std::move(loadAvatar))
{
    setWindowTitle(QStringLiteral("发起群聊"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 20, 20, 20);
    layout->setSpacing(16);

    auto *heading = new QLabel(QStringLiteral("创建群聊"));
    heading->setStyleSheet(palette::sheet(kHeadingSheet));
    layout->addWidget(heading);
    layout->addWidget(smallLabel(QStringLiteral("群聊名称")));
    nameEdit = field(QStringLiteral("请输入群聊名称"), kNameHeight, 14);
    nameEdit->setObjectName(QStringLiteral("teamNameEdit"));
    layout->addWidget(nameEdit);
    layout->addWidget(smallLabel(QStringLiteral("选择成员")));
    QLineEdit *search = field(QStringLiteral("搜索联系人姓名"), kSearchHeight, 13);
    search->setObjectName(QStringLiteral("teamSearchEdit"));
    layout->addWidget(search);

    friendList = new QListWidget;
    friendList->setObjectName(QStringLiteral("teamFriendList"));
    friendList->setStyleSheet(darklooks::checkBoxIndicators(QStringLiteral("QListWidget")) +
                              palette::sheet(kListSheet));
    // The size of gapIcon's pixmap, so the icon column is kCheckGap wide and no more.
    friendList->setIconSize(QSize(kCheckGap, 1));
    layout->addWidget(friendList, 1);
    countLabel = smallLabel(teamrules::selectedCountText(0));
    countLabel->setObjectName(QStringLiteral("teamCountLabel"));
    layout->addWidget(countLabel);

    auto *strip = new QScrollArea;
    strip->setObjectName(QStringLiteral("teamChipStrip"));
    strip->setFixedHeight(kStripHeight);
    // Lets the chip row fill the strip and grow past it. Eight 36px chips with 6px gaps and 8px
    // margins take 346px; a ninth makes 388, more than the 380 left by the dialog's margins, and
    // the strip scrolls.
    strip->setWidgetResizable(true);
    strip->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    strip->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    strip->setStyleSheet(palette::sheet(kStripSheet));
    auto *chips = new QWidget;
    chips->setStyleSheet(QStringLiteral("background: transparent;"));
    chipLayout = new QHBoxLayout(chips);
    chipLayout->setContentsMargins(8, 6, 8, 6);
    chipLayout->setSpacing(6);
    chipLayout->addStretch();
    strip->setWidget(chips);
    layout->addWidget(strip);

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    QPushButton *cancel = button(QStringLiteral("取消"), kCancelSheet);
    QPushButton *create = button(QStringLiteral("创建"), kCreateSheet);
    create->setObjectName(QStringLiteral("teamCreateBtn"));
    buttons->addWidget(cancel);
    buttons->addWidget(create);
    layout->addLayout(buttons);

    // Before the connections: filling sets flags, states and data on each row, and with
    // itemChanged connected those changes would rebuild the chips again and again.
    fillFriends(friends);
    connect(search, &QLineEdit::textChanged, this, &CreateTeamDialog::filter);
    connect(friendList, &QListWidget::itemChanged, this, &CreateTeamDialog::updateChips);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(create, &QPushButton::clicked, this, &CreateTeamDialog::submit);
}

QString CreateTeamDialog::teamName() const
{
    return nameEdit->text().trimmed();
}

// Read afresh from the rows on every call. The account id comes from the row's user data, as the
// text shown is only a label.
QStringList CreateTeamDialog::members() const
{
    QStringList out;
    for (int i = 0; i < friendList->count(); ++i) {
        const QListWidgetItem *item = friendList->item(i);
        if (item->checkState() == Qt::Checked)
            out << item->data(Qt::UserRole).toString();
    }
    return out;
}

void CreateTeamDialog::fillFriends(const QList<FriendInfo> &friends)
{
    qDebug().noquote() << "[showCreateTeamDialog] 好友数量:" << friends.size();
    for (const FriendInfo &info : friends) {
        if (!info.isRegistered)
            continue;
        auto *item = new QListWidgetItem(teamrules::friendRowText(info.name), friendList);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        // Needed even for an unticked row: without a check state the list draws no box.
        item->setCheckState(Qt::Unchecked);
        item->setIcon(gapIcon());
        item->setData(Qt::UserRole, info.accid);
        friendsById.insert(info.accid, info);
    }
}

// Matches the row's text, as friendRowText made it. Hiding does not touch the check state or fire
// itemChanged, so a ticked contact that is filtered out keeps its chip and stays a member.
void CreateTeamDialog::filter(const QString &keyword)
{
    for (int i = 0; i < friendList->count(); ++i) {
        QListWidgetItem *item = friendList->item(i);
        item->setHidden(!teamrules::rowMatches(item->text(), keyword));
    }
}

void CreateTeamDialog::updateChips()
{
    // Empties the strip from the front until takeAt finds nothing. The layout gives up ownership
    // of what it returns, so the item is deleted here; the stretch is such an item too, without a
    // widget.
    while (QLayoutItem *old = chipLayout->takeAt(0)) {
        if (old->widget())
            old->widget()->deleteLater();
        delete old;
    }
    const QStringList picked = members();
    for (const QString &accid : picked) {
        // fillFriends adds row and record together, so the id is normally found; otherwise the id
        // stands in for the name.
        const auto found = friendsById.constFind(accid);
        const QString name = found == friendsById.cend() ? accid : found->name;
        // The record's own address comes first, then the one Contacts knows. If both are empty the
        // chip keeps its text.
        QString avatar = found == friendsById.cend() ? QString() : found->avatarUrl;
        if (avatar.isEmpty())
            avatar = m_contacts->getAvatarUrl(accid);
        auto *chip = new QLabel(teamrules::chipText(name));
        chip->setFixedSize(kChipSize, kChipSize);
        chip->setAlignment(Qt::AlignCenter);
        chip->setStyleSheet(palette::sheet(kChipSheet));
        chip->setToolTip(name);
        chip->setProperty("accid", accid);
        if (!avatar.isEmpty() && loadAvatar)
            loadAvatar(chip, avatar, chip->text(), kChipSize);
        chipLayout->addWidget(chip);
    }
    // The loop above removed the stretch as well; without it the chips would spread across the
    // strip instead of sitting at the left.
    chipLayout->addStretch();
    countLabel->setText(teamrules::selectedCountText(picked.size()));
}

void CreateTeamDialog::submit()
{
    // Checked in order, one warning at a time. teamName is trimmed, so a name of spaces counts as
    // empty.
    if (teamName().isEmpty()) {
        warn(QStringLiteral("请输入群聊名称"));
        return;
    }
    if (members().isEmpty()) {
        warn(QStringLiteral("请至少选择一个成员"));
        return;
    }
    accept();
}

// The box is a local with the dialog as parent: it appears over the dialog and is gone when this
// returns. The dialog stays open with name and ticks as they were.
void CreateTeamDialog::warn(const QString &text)
{
    QMessageBox box(QMessageBox::Warning, QStringLiteral("提示"), text, QMessageBox::Ok, this);
    mainseams::run(box);
}
