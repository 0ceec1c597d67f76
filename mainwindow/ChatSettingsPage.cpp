/*
 * Builds the settings pane of one conversation as a scrolling column of cards and turns clicks on
 * them into service calls or signals to the window. The constructor lays out the rows, connects
 * the service answers, then asks for a team's members. What the member strip shows and which
 * edited announcement or nickname goes out is decided by the chatsettings functions, while the
 * widgets and dialogs live here. Rename, announcement, mute and leaving share one path: arm a
 * one-time handler for the next team result, then start the operation. The conversation is a copy
 * taken at construction, whereas member data is read from the services again when needed.
 */
#include "mainwindow/ChatSettingsPage.h"

#include "core/ConnectOnce.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/Contacts.h"
#include "im/Conversations.h"
#include "im/Teams.h"
#include "mainwindow/ChatSettingsRules.h"
#include "mainwindow/PaneWidgets.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kRowHeight = 50;
// Side of the square avatar in pixels. fillMembers hands the same number to the picture callback,
// so the callback is told the size the label is fixed to.
constexpr int kMemberSize = 40;
constexpr int kMemberCellHeight = 50;
// Twice the 22px corner radius in the leave button's sheet, which makes its ends half circles;
// change the two together.
constexpr int kLeaveHeight = 44;

// Qt style sheets have no $ names, so these strings must pass through palette::sheet before they
// are set on a widget.
const char *const kRowTitle = "color: $menuText; font-size: 14px; background: transparent;";
const char *const kCardSheet = "background-color: $pane; border-radius: 10px;";
const char *const kSmallGrey = "color: $textSecondary; font-size: 10px; background: transparent;";

QLabel *label(const QString &text, const char *sheet)
{
    auto *l = new QLabel(text);
    l->setStyleSheet(palette::sheet(sheet));
    return l;
}

// A card row: title on the left, filled in by the caller.
QWidget *cardRow(const QString &title, QHBoxLayout **layout)
{
    // The title's stretch of 1 takes the spare width, so whatever the caller adds to the returned
    // layout ends up at the right edge. The row has no parent until the caller puts it into a
    // column.
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(kRowHeight);
    row->setStyleSheet(palette::sheet(kCardSheet));
    *layout = new QHBoxLayout(row);
    (*layout)->setContentsMargins(16, 0, 16, 0);
    (*layout)->addWidget(label(title, kRowTitle), 1);
    return row;
}

// A transparent button covering the whole row at every size.
class CoverButton : public QPushButton
{
public:
    // The button is a child of the row but not part of its layout, so it has to follow the row's
    // size itself. It must be created after the row's other contents, because the youngest sibling
    // lies on top and receives the clicks.
    explicit CoverButton(QWidget *row)
        : QPushButton(row)
    {
        setObjectName(QStringLiteral("settingsRowButton"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(palette::sheet("QPushButton { background: transparent; border: none; } "
                                     "QPushButton:hover { background: $overlayFaint; }"));
        row->installEventFilter(this);
        // Covers the size the row has now; later sizes arrive through the event filter.
        setGeometry(row->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The filter is installed on the row alone, so the cast to QWidget holds.
        if (event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget *>(watched)->rect());
        // The filter just listens: returning true would keep the resize from reaching the row.
        return false;
    }
};

QWidget *linkRow(const QString &title, QObject *context, std::function<void()> action,
                 QLabel *value = nullptr)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = cardRow(title, &layout);
    row->setObjectName(QStringLiteral("settingsLinkRow"));
    row->setCursor(Qt::PointingHandCursor);
    if (value)
        layout->addWidget(value);
    layout->addWidget(label(QStringLiteral("›"),
                            "color: $placeholderText; font-size: 18px; background: transparent;"));
    // Created once the title, value and arrow are in place, so that it covers them all.
    auto *cover = new CoverButton(row);
    // The button has no text of its own, so screen readers get the row's title.
    cover->setAccessibleName(title);
    // With the context object given, the connection ends when that object is destroyed, so an
    // action that captured the page is not run after the page is gone.
    QObject::connect(cover, &QPushButton::clicked, context, std::move(action));
    return row;
}

QCheckBox *switchRow(QVBoxLayout *column, const QString &title, bool on)
{
    QHBoxLayout *layout = nullptr;
    QWidget *row = cardRow(title, &layout);
    row->setObjectName(QStringLiteral("settingsSwitchRow"));
    auto *box = new QCheckBox;
    box->setAccessibleName(title);
    box->setCursor(Qt::PointingHandCursor);
    box->setStyleSheet(palette::sheet(
        "QCheckBox { background: transparent; } QCheckBox::indicator { width: 44px; height: 24px; "
        "border-radius: 12px; border: none; image: none; } QCheckBox::indicator:checked { "
        "background-color: $accent; } QCheckBox::indicator:unchecked { background-color: "
        "$switchOff; }"));
    // Set before the box is returned, and so before the caller connects to toggled; otherwise
    // showing the initial state would send it to the service as if the user had changed it.
    box->setChecked(on);
    layout->addWidget(box);
    column->addWidget(row);
    return box;
}

QPushButton *flatLink(const QString &text, const char *fontSize)
{
    auto *button = new QPushButton(text);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // The palette fills in the colours first, then arg() puts the size in place of %1: "12px"
    // gives "font-size: 12px".
    button->setStyleSheet(
        palette::sheet("QPushButton { background: transparent; color: $accent; border: none; "
                       "font-size: %1; text-align: left; } QPushButton:hover { color: $linkHover; "
                       "}")
            .arg(QLatin1String(fontSize)));
    return button;
}

// Shared by the real members and the "+" cell, so both have the same measurements. The cell
// becomes the parent of the picture through its layout.
QWidget *memberCellFrame(QLabel *picture, const QString &caption)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("memberCell"));
    cell->setFixedSize(kMemberSize, kMemberCellHeight);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    picture->setObjectName(QStringLiteral("memberAvatar"));
    picture->setFixedSize(kMemberSize, kMemberSize);
    picture->setAlignment(Qt::AlignCenter);
    QLabel *name = label(caption, kSmallGrey);
    name->setObjectName(QStringLiteral("memberName"));
    name->setFixedWidth(kMemberSize);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    layout->addWidget(name);
    return cell;
}

// Looks in the cache first and falls back to a search of the team list; null when neither has the
// team. The pointer leads into the service's own containers, so use it at once and don't keep it.
const TeamInfoData *knownTeam(const Teams *teams, const QString &teamId)
{
    const auto cached = teams->teamCache().constFind(teamId);
    if (cached != teams->teamCache().constEnd())
        return &*cached;
    for (const TeamInfoData &team : teams->teamList()) {
        if (team.teamId == teamId)
            return &team;
    }
    return nullptr;
}

} // namespace

ChatSettingsPage::ChatSettingsPage(const ChatServices &services,
                                   const ConversationInfo &conversation, AvatarFill fillAvatar,
                                   QWidget *parent)
    : QWidget(parent)
    , m_services(services)
    , m_conversation(conversation)
    , m_fillAvatar(std::move(fillAvatar))
{
    setObjectName(QStringLiteral("chatSettingsPage"));
    // A QWidget subclass doesn't paint the background of its style sheet unless this attribute is
    // set.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("background-color: $content;"));
    // A team's column is taller than the content pane: it scrolls instead of being squeezed.
    auto *column = new QVBoxLayout(panes::scrollingColumn(this, "chatSettingsColumn"));
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(16);

    PageHeaderOptions options;
    options.layout = PageHeaderOptions::Layout::Stacked;
    options.backText = QStringLiteral("← 返回聊天");
    options.height = 0;
    options.margins = {};
    options.spacing = 16;
    options.backFontPx = 14;
    options.backHoverColour = "linkHover";
    options.titleFontPx = 20;
    auto *header =
        new PageHeader(QStringLiteral("chatSettingsHeader"), QStringLiteral("聊天设置"), options);
    header->backButton()->setObjectName(QStringLiteral("settingsBackButton"));
    connect(header, &PageHeader::backRequested, this, &ChatSettingsPage::backRequested);
    column->addWidget(header);
    column->addSpacing(10);
    if (isTeam())
        addTeamRows(column);
    addCommonRows(column);
    if (isTeam())
        addLeaveButton(column);
    column->addStretch();

    // The handlers refill the member strip, which addTeamRows creates, so they are connected after
    // the rows are built. The fetch comes after the connection so that even an immediate answer is
    // seen; until then the strip shows the members the service already had.
    connectService();
    if (isTeam())
        m_services.teams->fetchTeamMembers(conversationId());
}

void ChatSettingsPage::connectService()
{
    // In a chat that is not a team m_memberStrip stays null and fillMembers would dereference it,
    // so neither handler may be connected.
    if (!isTeam())
        return;
    connect(m_services.teams, &Teams::teamMembersLoaded, this,
            [this](const QString &teamId, const QList<TeamMemberData> &members) {
                // The signal also reports other teams' lists; those must not end up in this strip.
                if (teamId == conversationId())
                    fillMembers(members);
            });
    // Names and pictures of members may come after their list.
    connect(m_services.contacts, &Contacts::userInfoFetched, this,
            [this] { fillMembers(m_services.teams->getTeamMembers(conversationId())); });
}

void ChatSettingsPage::addTeamRows(QVBoxLayout *column)
{
    const QString teamId = conversationId();
    column->addWidget(buildMemberCard());
    column->addSpacing(8);
    column->addWidget(linkRow(QStringLiteral("群聊名称"), this, [this] { renameTeam(); }));
    column->addWidget(linkRow(QStringLiteral("群公告"), this, [this] { editAnnouncement(); }));

    const QString nick =
        m_services.teams->getTeamMemberNick(teamId, m_services.session->user().accid);
    m_nickValue = label(nick.isEmpty() ? QStringLiteral("未设置") : nick,
                        "color: $textSecondary; font-size: 13px; background: transparent;");
    m_nickValue->setObjectName(QStringLiteral("teamNickValue"));
    column->addWidget(linkRow(
        QStringLiteral("在群内显示的名称"), this, [this] { editNickname(); }, m_nickValue));

    column->addSpacing(8);
    // A team that isn't known yet shows the switch as off.
    const TeamInfoData *team = knownTeam(m_services.teams, teamId);
    m_muteSwitch = switchRow(column, QStringLiteral("群禁言"), team && team->muteAll);
    m_muteSwitch->setObjectName(QStringLiteral("teamMuteSwitch"));
    connect(m_muteSwitch, &QCheckBox::toggled, this, &ChatSettingsPage::setTeamMute);
    column->addSpacing(8);
}

void ChatSettingsPage::addCommonRows(QVBoxLayout *column)
{
    // Both switches start from the entry copied at construction and pass a toggle straight on to
    // the conversations service, without waiting for a result as the mute switch does.
    QCheckBox *dnd = switchRow(column, QStringLiteral("消息免打扰"), m_conversation.isMuted);
    dnd->setObjectName(QStringLiteral("doNotDisturbSwitch"));
    connect(dnd, &QCheckBox::toggled, this, [this](bool on) {
        m_services.conversations->setConversationDoNotDisturb(conversationId(), on, isTeam());
    });
    QCheckBox *top = switchRow(column, QStringLiteral("置顶聊天"), m_conversation.isStickTop);
    top->setObjectName(QStringLiteral("stickTopSwitch"));
    connect(top, &QCheckBox::toggled, this, [this](bool on) {
        m_services.conversations->stickTopConversation(conversationId(), on, isTeam());
    });
    column->addSpacing(8);

    column->addWidget(
        linkRow(QStringLiteral("查找聊天内容"), this, [this] { emit findRequested(); }));
    column->addWidget(linkRow(QStringLiteral("聊天背景"), this,
                              [this] { emit backgroundRequested(conversationId()); }));
    column->addWidget(linkRow(QStringLiteral("清空聊天记录"), this, [this] { clearHistory(); }));
    column->addWidget(linkRow(QStringLiteral("投诉"), this, [this] {
        QMessageBox::information(this, QStringLiteral("投诉"), QStringLiteral("投诉功能开发中..."),
                                 QMessageBox::Ok);
    }));
}

void ChatSettingsPage::addLeaveButton(QVBoxLayout *column)
{
    column->addSpacing(16);
    auto *leave = new QPushButton(QStringLiteral("退出群聊"));
    leave->setObjectName(QStringLiteral("leaveTeamButton"));
    leave->setFixedHeight(kLeaveHeight);
    leave->setCursor(Qt::PointingHandCursor);
    leave->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $dangerFill; color: $toastError; font-size: 15px; "
        "border: none; border-radius: 22px; } QPushButton:hover { background-color: "
        "$dangerFillHover; }"));
    connect(leave, &QPushButton::clicked, this, &ChatSettingsPage::leaveTeam);
    column->addWidget(leave);
}

QWidget *ChatSettingsPage::buildMemberCard()
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("memberCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setMinimumHeight(90);
    card->setStyleSheet(palette::sheet(kCardSheet));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    auto *header = new QHBoxLayout;
    header->addWidget(label(QStringLiteral("群成员"), "color: $menuText; font-size: 14px; "
                                                      "font-weight: 600; background: transparent;"),
                      1);
    QPushButton *all = flatLink(QStringLiteral("查看全部 ›"), "12px");
    all->setObjectName(QStringLiteral("allMembersButton"));
    connect(all, &QPushButton::clicked, this, &ChatSettingsPage::showMemberList);
    header->addWidget(all);
    layout->addLayout(header);

    // The cells get a widget of their own, so fillMembers can empty its layout without touching
    // the card's header.
    m_memberStrip = new QWidget;
    m_memberStrip->setObjectName(QStringLiteral("memberStrip"));
    m_memberStrip->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *cells = new QHBoxLayout(m_memberStrip);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    layout->addWidget(m_memberStrip);
    // fillMembers works on the strip's layout, so this must come after the layout is set.
    fillMembers(m_services.teams->getTeamMembers(conversationId()));
    return card;
}

// Rebuilds the whole strip from the given list, so it can run again whenever members, names or
// pictures arrive.
void ChatSettingsPage::fillMembers(const QList<TeamMemberData> &members)
{
    QLayout *cells = m_memberStrip->layout();
    // takeAt() hands the item over to the caller, but deleting an item leaves its widget alive,
    // hence the two deletions. The trailing stretch is an item without a widget and just gets
    // deleted.
    while (QLayoutItem *item = cells->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Capturing the page is enough here, because memberCells calls the lookups before it returns
    // and keeps neither.
    const chatsettings::Lookup names = [this](const QString &accid) {
        return m_services.contacts->getDisplayName(accid);
    };
    const chatsettings::Lookup avatars = [this](const QString &accid) {
        return m_services.contacts->getAvatarUrl(accid);
    };
    for (const chatsettings::MemberCell &cell :
         chatsettings::memberCells(members, names, avatars)) {
        QLabel *avatar = label(cell.avatarText,
                               "border-radius: 8px; background-color: $avatarPlaceholder; color: "
                               "$onAccent; font-size: 14px; font-weight: bold;");
        // The label already shows the first character, which stays when there is no picture URL or
        // no callback.
        if (!cell.avatarUrl.isEmpty() && m_fillAvatar)
            m_fillAvatar(avatar, cell.avatarUrl, cell.avatarText, kMemberSize);
        QWidget *frame = memberCellFrame(avatar, cell.shortName);
        // The caption may be cut to four characters, so the tooltip carries the full name.
        frame->setToolTip(cell.name);
        cells->addWidget(frame);
    }
    QLabel *plus =
        label(QStringLiteral("+"), "border-radius: 8px; background-color: $overlayHover; color: "
                                   "$textSecondary; font-size: 20px;");
    QWidget *add = memberCellFrame(plus, QStringLiteral("添加"));
    add->setObjectName(QStringLiteral("addMemberCell"));
    cells->addWidget(add);
    // QLayout has no addStretch(); the cast holds because buildMemberCard gave the strip a
    // QHBoxLayout. The stretch keeps the cells to the left and has to be added again on each
    // refill, since the loop above removed it.
    static_cast<QHBoxLayout *>(cells)->addStretch();
}

void ChatSettingsPage::showMemberList()
{
    // The full list, not cut to the number of cells in the strip.
    const QList<TeamMemberData> members = m_services.teams->getTeamMembers(conversationId());
    const chatsettings::Lookup names = [this](const QString &accid) {
        return m_services.contacts->getDisplayName(accid);
    };
    QMessageBox::information(this, QStringLiteral("群成员"),
                             chatsettings::memberListText(members, names), QMessageBox::Ok);
}

// The signal brings a success flag and a message but nothing that names the operation, so the
// handler takes the next one as its answer. That is why callers arm it directly before the service
// call and after their last early return.
void ChatSettingsPage::toastNextTeamResult(const std::function<void(bool)> &after)
{
    // The page is the context: only it shows the answer, and a page replaced before the answer
    // came shows nothing.
    connectOnce(m_services.teams, &Teams::teamOperationResult, this,
                [this, after](bool success, const QString &msg) {
                    ToastManager::instance()->showToast(
                        msg, success ? ToastManager::Success : ToastManager::Info, this);
                    // Runs last, since the callback may emit teamLeft and the window may react by
                    // replacing this page.
                    if (after)
                        after(success);
                });
}

void ChatSettingsPage::renameTeam()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("修改群名"), QStringLiteral("新群名:"),
                              QLineEdit::Normal, m_conversation.name, &ok);
    // Cancelling and an empty name both stop before the handler is armed; otherwise it would wait
    // on and report the result of some later operation.
    if (!ok || name.isEmpty())
        return;
    toastNextTeamResult();
    m_services.teams->updateTeamName(conversationId(), name);
}

void ChatSettingsPage::editAnnouncement()
{
    const TeamInfoData *team = knownTeam(m_services.teams, conversationId());
    // Copied before the dialog opens: the dialog runs its own event loop, in which the service may
    // change the containers the pointer leads into.
    const QString current = team ? team->announcement : QString();
    bool ok = false;
    const QString typed = QInputDialog::getMultiLineText(this, QStringLiteral("群公告"),
                                                         QStringLiteral("公告内容:"), current, &ok);
    // An empty optional means nothing to send, while an optional holding an empty string is a real
    // change that clears the announcement.
    const std::optional<QString> text = chatsettings::announcementToSend(current, typed, ok);
    if (!text)
        return;
    toastNextTeamResult();
    m_services.teams->updateTeamAnnouncement(conversationId(), *text);
}

void ChatSettingsPage::editNickname()
{
    const QString teamId = conversationId();
    // Read from the service and not from the label, which may show the "未设置" placeholder instead
    // of a nickname.
    const QString current =
        m_services.teams->getTeamMemberNick(teamId, m_services.session->user().accid);
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, QStringLiteral("在群内显示的名称"), QStringLiteral("新名称:"),
                              QLineEdit::Normal, current, &ok);
    const std::optional<QString> nick = chatsettings::nickToSend(typed, ok);
    if (!nick)
        return;
    m_services.teams->updateSelfTeamNick(teamId, *nick);
    // Shows the trimmed text that was sent, not the raw input.
    m_nickValue->setText(*nick);
}

void ChatSettingsPage::setTeamMute(bool on)
{
    // A refused change puts the switch back, so it keeps showing the team's real state.
    toastNextTeamResult([this, on](bool success) {
        if (success)
            return;
        // Without the blocker, setChecked() would emit toggled and call setTeamMute again with the
        // opposite value. For example, switching on gives on = true; a refusal then sets the box
        // to false quietly, with no second request.
        const QSignalBlocker quiet(m_muteSwitch);
        m_muteSwitch->setChecked(!on);
    });
    m_services.teams->setTeamMute(conversationId(), on);
}

void ChatSettingsPage::clearHistory()
{
    const auto answer = QMessageBox::question(
        this, QStringLiteral("确认清空"),
        QStringLiteral("确定要清空该会话的聊天记录吗？\n\n清空后无法恢复，请谨慎操作。"),
        QMessageBox::Yes | QMessageBox::No);
    // Escape counts as No, so the history is cleared on an explicit Yes alone.
    if (answer != QMessageBox::Yes)
        return;
    // The service clears first and the signal follows, so a transcript that reloads on the signal
    // doesn't read the old messages.
    m_services.conversations->clearChatHistory(conversationId(), isTeam());
    emit historyCleared(conversationId());
}

void ChatSettingsPage::leaveTeam()
{
    const auto answer = QMessageBox::question(this, QStringLiteral("确认退出"),
                                              QStringLiteral("确定要退出该群聊吗？"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    // A refusal shows its toast and leaves the page open; teamLeft goes out on success alone.
    toastNextTeamResult([this](bool success) {
        if (success)
            emit teamLeft(conversationId());
    });
    m_services.teams->quitTeam(conversationId());
}
