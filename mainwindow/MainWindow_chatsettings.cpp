#include "mainwindow/MainWindow.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/ConnectOnce.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ToastManager.h"
#include "mainwindow/ChatSettingsRules.h"

#include <QCheckBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

// The chat settings pane: a new page on every call, in place of the one before. Team entries
// (name, announcement, nickname, mute, leave) tell the user the service's real answer.

namespace {

const char *const kRowTitle = "color: $menuText; font-size: 14px; background: transparent;";
const char *const kCardSheet = "background-color: $pane; border-radius: 10px;";
const char *const kSmallGrey = "color: $textSecondary; font-size: 10px; background: transparent;";

QLabel *label(const QString &text, const char *sheet)
{
    auto *l = new QLabel(text);
    l->setStyleSheet(palette::sheet(sheet));
    return l;
}

// A card row of height 50: title on the left, filled in by the caller.
QWidget *cardRow(const QString &title, QHBoxLayout **layout)
{
    auto *row = new QWidget;
    row->setAttribute(Qt::WA_StyledBackground);
    row->setFixedHeight(50);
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
    explicit CoverButton(QWidget *row)
        : QPushButton(row)
    {
        setObjectName(QStringLiteral("settingsRowButton"));
        setCursor(Qt::PointingHandCursor);
        setStyleSheet(palette::sheet("QPushButton { background: transparent; border: none; } "
                                     "QPushButton:hover { background: $overlayFaint; }"));
        row->installEventFilter(this);
        setGeometry(row->rect());
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Resize)
            setGeometry(static_cast<QWidget *>(watched)->rect());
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
    auto *cover = new CoverButton(row);
    cover->setAccessibleName(title);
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
    button->setStyleSheet(
        palette::sheet("QPushButton { background: transparent; color: $accent; border: none; "
                       "font-size: %1; text-align: left; } QPushButton:hover { color: $linkHover; "
                       "}")
            .arg(QLatin1String(fontSize)));
    return button;
}

QWidget *memberCellFrame(QLabel *picture, const QString &caption)
{
    auto *cell = new QWidget;
    cell->setObjectName(QStringLiteral("memberCell"));
    cell->setFixedSize(40, 50);
    auto *layout = new QVBoxLayout(cell);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    picture->setObjectName(QStringLiteral("memberAvatar"));
    picture->setFixedSize(40, 40);
    picture->setAlignment(Qt::AlignCenter);
    QLabel *name = label(caption, kSmallGrey);
    name->setObjectName(QStringLiteral("memberName"));
    name->setFixedWidth(40);
    name->setAlignment(Qt::AlignCenter);
    layout->addWidget(picture);
    layout->addWidget(name);
    return cell;
}

chatsettings::Lookup displayNames()
{
    return [](const QString &accid) { return NimService::instance()->getDisplayName(accid); };
}

const TeamInfoData *knownTeam(const NimService *service, const QString &teamId)
{
    const auto cached = service->teamCache.constFind(teamId);
    if (cached != service->teamCache.constEnd())
        return &*cached;
    for (const TeamInfoData &team : service->teamList) {
        if (team.teamId == teamId)
            return &team;
    }
    return nullptr;
}

} // namespace

void MainWindow::showChatSettings()
{
    if (openConversationId().isEmpty()) {
        QMessageBox::warning(this, QStringLiteral("提示"), QStringLiteral("请先选择一个会话"),
                             QMessageBox::Ok);
        return;
    }
    const QList<ConversationInfo> conversations = NimService::instance()->getConversationList();
    const auto entry = std::find_if(
        conversations.cbegin(), conversations.cend(),
        [this](const ConversationInfo &c) { return c.conversationId == openConversationId(); });
    if (entry == conversations.cend())
        return;

    auto *page = new QWidget;
    page->setObjectName(QStringLiteral("chatSettingsPage"));
    page->setAttribute(Qt::WA_StyledBackground);
    page->setStyleSheet(palette::sheet("background-color: $content;"));
    // A team's column is taller than the content pane: it scrolls instead of being squeezed.
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setStyleSheet(palette::sheet(palette::kThinScrollBarSheet));
    auto *inner = new QWidget;
    inner->setObjectName(QStringLiteral("chatSettingsColumn"));
    scroll->setWidget(inner);
    auto *pageLayout = new QVBoxLayout(page);
    pageLayout->setContentsMargins(0, 0, 0, 0);
    pageLayout->addWidget(scroll);
    auto *column = new QVBoxLayout(inner);
    column->setContentsMargins(30, 30, 30, 30);
    column->setSpacing(16);

    QPushButton *back = flatLink(QStringLiteral("← 返回聊天"), "14px");
    back->setObjectName(QStringLiteral("settingsBackButton"));
    connect(back, &QPushButton::clicked, this, [this] { returnFromStackPage(); });
    column->addWidget(back);
    column->addWidget(
        label(QStringLiteral("聊天设置"), "font-size: 20px; font-weight: 600; color: $menuText;"));
    column->addSpacing(10);
    if (entry->isTeam)
        addChatSettingsTeamRows(column, openConversationId());
    addChatSettingsCommonRows(column, *entry);
    if (entry->isTeam) {
        column->addSpacing(16);
        auto *leave = new QPushButton(QStringLiteral("退出群聊"));
        leave->setObjectName(QStringLiteral("leaveTeamButton"));
        leave->setFixedHeight(44);
        leave->setCursor(Qt::PointingHandCursor);
        leave->setStyleSheet(palette::sheet(
            "QPushButton { background-color: $dangerFill; color: $toastError; font-size: 15px; "
            "border: none; border-radius: 22px; } QPushButton:hover { background-color: "
            "$dangerFillHover; }"));
        connect(leave, &QPushButton::clicked, this, &MainWindow::leaveTeamFromSettings);
        column->addWidget(leave);
    }
    column->addStretch();
    placeChatSettingsPage(page);
}

void MainWindow::placeChatSettingsPage(QWidget *page)
{
    if (chatSettingsPage && rightStack->indexOf(chatSettingsPage) >= 0) {
        rightStack->removeWidget(chatSettingsPage);
        chatSettingsPage->deleteLater();
    }
    chatSettingsPage = page;
    rightStack->addWidget(page);
    rightStack->setCurrentWidget(page);
}

void MainWindow::addChatSettingsTeamRows(QVBoxLayout *column, const QString &teamId)
{
    NimService *service = NimService::instance();
    column->addWidget(buildChatSettingsMemberCard(teamId));
    column->addSpacing(8);
    column->addWidget(
        linkRow(QStringLiteral("群聊名称"), this, [this] { renameTeamFromSettings(); }));
    column->addWidget(linkRow(QStringLiteral("群公告"), this, [this] { editTeamAnnouncement(); }));

    const QString nick = service->getTeamMemberNick(teamId, service->currentUser.accid);
    QLabel *value = label(nick.isEmpty() ? QStringLiteral("未设置") : nick,
                          "color: $textSecondary; font-size: 13px; background: transparent;");
    value->setObjectName(QStringLiteral("teamNickValue"));
    const QPointer<QLabel> guarded(value);
    column->addWidget(linkRow(
        QStringLiteral("在群内显示的名称"), this,
        [this, teamId, guarded] { editTeamNickname(teamId, guarded); }, value));

    column->addSpacing(8);
    const TeamInfoData *team = knownTeam(service, teamId);
    QCheckBox *mute = switchRow(column, QStringLiteral("群禁言"), team && team->muteAll);
    mute->setObjectName(QStringLiteral("teamMuteSwitch"));
    connect(mute, &QCheckBox::toggled, this,
            [this, teamId, mute](bool on) { setTeamMuteFromSettings(teamId, mute, on); });
    column->addSpacing(8);
}

void MainWindow::addChatSettingsCommonRows(QVBoxLayout *column, const ConversationInfo &entry)
{
    NimService *service = NimService::instance();
    const QString id = entry.conversationId;
    const bool team = entry.isTeam;
    QCheckBox *dnd = switchRow(column, QStringLiteral("消息免打扰"), entry.isMuted);
    dnd->setObjectName(QStringLiteral("doNotDisturbSwitch"));
    connect(dnd, &QCheckBox::toggled, this,
            [service, id, team](bool on) { service->setConversationDoNotDisturb(id, on, team); });
    QCheckBox *top = switchRow(column, QStringLiteral("置顶聊天"), entry.isStickTop);
    top->setObjectName(QStringLiteral("stickTopSwitch"));
    connect(top, &QCheckBox::toggled, this,
            [service, id, team](bool on) { service->stickTopConversation(id, on, team); });
    column->addSpacing(8);

    column->addWidget(linkRow(QStringLiteral("查找聊天内容"), this, [this] {
        returnFromStackPage();
        chatSearchEdit->setFocus(Qt::OtherFocusReason);
    }));
    column->addWidget(
        linkRow(QStringLiteral("聊天背景"), this, [this, id] { showChatBackgroundDialog(id); }));
    column->addWidget(linkRow(QStringLiteral("清空聊天记录"), this,
                              [this, team] { clearChatFromSettings(team); }));
    column->addWidget(linkRow(QStringLiteral("投诉"), this, [this] {
        QMessageBox::information(this, QStringLiteral("投诉"), QStringLiteral("投诉功能开发中..."),
                                 QMessageBox::Ok);
    }));
}

QWidget *MainWindow::buildChatSettingsMemberCard(const QString &teamId)
{
    NimService *service = NimService::instance();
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
    connect(all, &QPushButton::clicked, this, [this, teamId] { showTeamMemberList(teamId); });
    header->addWidget(all);
    layout->addLayout(header);

    auto *strip = new QWidget;
    strip->setObjectName(QStringLiteral("memberStrip"));
    strip->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *cells = new QHBoxLayout(strip);
    cells->setContentsMargins(0, 0, 0, 0);
    cells->setSpacing(8);
    layout->addWidget(strip);

    const QPointer<QWidget> guarded(strip);
    fillChatSettingsMembers(guarded, service->getTeamMembers(teamId));
    service->fetchTeamMembers(teamId);
    disconnect(chatSettingsMembersConnection);
    chatSettingsMembersConnection =
        connect(service, &NimService::teamMembersLoaded, this,
                [this, teamId, guarded](const QString &id, const QList<TeamMemberData> &members) {
                    if (id == teamId && openConversationId() == teamId)
                        fillChatSettingsMembers(guarded, members);
                });
    disconnect(chatSettingsUserInfoConnection);
    chatSettingsUserInfoConnection =
        connect(service, &NimService::userInfoFetched, this, [this, teamId, guarded] {
            if (openConversationId() == teamId)
                fillChatSettingsMembers(guarded, NimService::instance()->getTeamMembers(teamId));
        });
    return card;
}

void MainWindow::fillChatSettingsMembers(const QPointer<QWidget> &strip,
                                         const QList<TeamMemberData> &members)
{
    if (!strip)
        return;
    QLayout *cells = strip->layout();
    while (QLayoutItem *item = cells->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    const auto avatars = [](const QString &accid) {
        return NimService::instance()->getAvatarUrl(accid);
    };
    for (const chatsettings::MemberCell &cell :
         chatsettings::memberCells(members, displayNames(), avatars)) {
        QLabel *avatar = label(cell.avatarText,
                               "border-radius: 8px; background-color: $avatarPlaceholder; color: "
                               "$onAccent; font-size: 14px; font-weight: bold;");
        if (!cell.avatarUrl.isEmpty())
            loadAvatar(avatar, cell.avatarUrl, cell.avatarText, 40);
        QWidget *frame = memberCellFrame(avatar, cell.shortName);
        frame->setToolTip(cell.name);
        cells->addWidget(frame);
    }
    QLabel *plus =
        label(QStringLiteral("+"), "border-radius: 8px; background-color: $overlayHover; color: "
                                   "$textSecondary; font-size: 20px;");
    QWidget *add = memberCellFrame(plus, QStringLiteral("添加"));
    add->setObjectName(QStringLiteral("addMemberCell"));
    cells->addWidget(add);
    static_cast<QHBoxLayout *>(cells)->addStretch();
}

void MainWindow::showTeamMemberList(const QString &teamId)
{
    const QList<TeamMemberData> members = NimService::instance()->getTeamMembers(teamId);
    QMessageBox::information(this, QStringLiteral("群成员"),
                             chatsettings::memberListText(members, displayNames()),
                             QMessageBox::Ok);
}

// The next answer on the service's shared team result signal, as a toast; `after` sees whether
// it succeeded.
void MainWindow::showTeamOperationResult(const std::function<void(bool)> &after)
{
    connectOnce(NimService::instance(), &NimService::teamOperationResult, this,
                [this, after](bool success, const QString &msg) {
                    ToastManager::instance()->showToast(
                        msg, success ? ToastManager::Success : ToastManager::Info, this);
                    if (after)
                        after(success);
                });
}

void MainWindow::renameTeamFromSettings()
{
    bool ok = false;
    const QString name =
        QInputDialog::getText(this, QStringLiteral("修改群名"), QStringLiteral("新群名:"),
                              QLineEdit::Normal, openConversationName(), &ok);
    if (!ok || name.isEmpty())
        return;
    showTeamOperationResult();
    NimService::instance()->updateTeamName(openConversationId(), name);
}

void MainWindow::editTeamAnnouncement()
{
    NimService *service = NimService::instance();
    const QString teamId = openConversationId();
    const TeamInfoData *team = knownTeam(service, teamId);
    const QString current = team ? team->announcement : QString();
    bool ok = false;
    const QString typed = QInputDialog::getMultiLineText(this, QStringLiteral("群公告"),
                                                         QStringLiteral("公告内容:"), current, &ok);
    const std::optional<QString> text = chatsettings::announcementToSend(current, typed, ok);
    if (!text)
        return;
    showTeamOperationResult();
    service->updateTeamAnnouncement(teamId, *text);
}

void MainWindow::editTeamNickname(const QString &teamId, const QPointer<QLabel> &valueLabel)
{
    NimService *service = NimService::instance();
    const QString current = service->getTeamMemberNick(teamId, service->currentUser.accid);
    bool ok = false;
    const QString typed =
        QInputDialog::getText(this, QStringLiteral("在群内显示的名称"), QStringLiteral("新名称:"),
                              QLineEdit::Normal, current, &ok);
    const std::optional<QString> nick = chatsettings::nickToSend(typed, ok);
    if (!nick)
        return;
    service->updateSelfTeamNick(teamId, *nick);
    if (valueLabel)
        valueLabel->setText(*nick);
}

void MainWindow::setTeamMuteFromSettings(const QString &teamId, QCheckBox *box, bool on)
{
    // A refused change puts the switch back, so it keeps showing the team's real state.
    const QPointer<QCheckBox> guarded(box);
    showTeamOperationResult([guarded, on](bool success) {
        if (success || !guarded)
            return;
        const QSignalBlocker quiet(guarded);
        guarded->setChecked(!on);
    });
    NimService::instance()->setTeamMute(teamId, on);
}

void MainWindow::clearChatFromSettings(bool team)
{
    const auto answer = QMessageBox::question(
        this, QStringLiteral("确认清空"),
        QStringLiteral("确定要清空该会话的聊天记录吗？\n\n清空后无法恢复，请谨慎操作。"),
        QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    NimService::instance()->clearChatHistory(openConversationId(), team);
    transcript()->clearMessages();
}

void MainWindow::leaveTeamFromSettings()
{
    const auto answer = QMessageBox::question(this, QStringLiteral("确认退出"),
                                              QStringLiteral("确定要退出该群聊吗？"),
                                              QMessageBox::Yes | QMessageBox::No);
    if (answer != QMessageBox::Yes)
        return;
    showTeamOperationResult();
    NimService::instance()->quitTeam(openConversationId());
}
