/*
 * Runs the LAN-room page between the person and the room service. The constructor builds the
 * widgets, connects the service's signals and then takes a first copy of its state. Peers,
 * messages and the running flag are kept as copies in the page; each signal handler refreshes its
 * copy and then redraws the part that depends on it. Input goes the other way: text and prepared
 * pictures are handed to the service, and the list is rebuilt from the service's messages rather
 * than from what was typed. Showing the page starts the room and hiding it stops the room.
 */
#include "lanroom/IntranetWidget.h"

#include "chatview/EmojiTable.h"
#include "core/AvatarLoader.h"
#include "core/FileChooser.h"
#include "core/PageHeader.h"
#include "core/Palette.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/Teams.h"
#include "lanroom/IntranetService.h"
#include "lanroom/RoomMessageDelegate.h"
#include "lanroom/RoomRules.h"

#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kHeaderHeight = 56;
constexpr int kEmojiColumns = 12;
constexpr int kEmojiCell = 36;
// Smaller than the cell: 36 - 28 leaves 4 px on each side, where the hover background shows around
// the picture.
constexpr int kEmojiPicture = 28;
// Name of the dynamic property that holds an emoji's code. buildEmojiPanel() sets it and
// eventFilter() knows an emoji cell by it, so both must use this constant.
const char *const kEmojiTag = "emojiTag";

// The sheet carries $colour names, which are not valid in a Qt style sheet, so it has to pass
// through palette::sheet() before it is set. The parent owns the button.
QToolButton *toolButton(const QString &text, int size, const char *sheet, QWidget *parent)
{
    auto *button = new QToolButton(parent);
    button->setText(text);
    button->setFixedSize(size, size);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(sheet));
    return button;
}

} // namespace

// The four collaborators are kept as plain pointers and not deleted here, so they must stay valid
// for as long as the page uses them; m_room is called even from hideEvent().
IntranetWidget::IntranetWidget(IntranetService *room, Session *session, Teams *teams,
                               AvatarLoader *avatars, QWidget *parent)
    : QWidget(parent)
    , m_room(room)
    , m_session(session)
    , m_teams(teams)
    , m_avatars(avatars)
{
    setObjectName(QStringLiteral("intranetWidget"));
    // A plain QWidget subclass does not paint a style sheet background without this attribute. The
    // pill, the panels and the menu below set it for the same reason.
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(palette::sheet("#intranetWidget { background-color: $pane; }"));
    // The order matters: connectService() passes m_model's updates on and syncFromService() fills
    // the list and the status label, and these exist only after buildUi().
    buildUi();
    connectService();
    syncFromService();
}

IntranetWidget::~IntranetWidget() = default;

// Stacks header, message list, emoji panel and composer from top to bottom. The menu is created
// here too but stays out of the layout, since it is a window of its own.
void IntranetWidget::buildUi()
{
    m_rootLayout = new QVBoxLayout(this);
    m_rootLayout->setContentsMargins(0, 0, 0, 0);
    m_rootLayout->setSpacing(0);
    m_rootLayout->addWidget(buildHeader(), 0);

    m_model = new RoomMessageModel(this);
    m_delegate = new RoomMessageDelegate(this);
    const AvatarLoader::Style style{RoomMessageDelegate::kAvatarSize,
                                    RoomMessageDelegate::kAvatarSize / 2, true, false, false};
    // The delegate gets its pictures through this function and so needs no loader of its own. The
    // style is captured by value because the local one ends with buildUi(). A picture that arrives
    // later reaches the model through downloadFinished, connected in connectService().
    m_delegate->setAvatarSource(
        [this, style](const QString &url) { return m_avatars->picture(url, style); });
    m_list = new QListView(this);
    m_list->setObjectName(QStringLiteral("msgHost"));
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    m_list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Scrolling by item would jump a whole row at a time, which is rough with tall message rows.
    // In pixel mode the single step below counts pixels, so one step moves the list by 20 px.
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->verticalScrollBar()->setSingleStep(20);
    // Lays the rows out again when the view changes size; the default mode would keep the layout
    // made for the old width.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // With no focus and no selection, a click on a message leaves the keyboard in the input line.
    m_list->setFocusPolicy(Qt::NoFocus);
    m_list->setStyleSheet(
        palette::sheet("QListView#msgHost { background: transparent; border: none; "
                       "padding: 10px 0px; }") +
        palette::sheet(palette::kThinScrollBarSheet));
    // The only stretch in this column, so the list takes the spare height. The emoji panel is in
    // the same layout: opening it shortens the list instead of covering it.
    m_rootLayout->addWidget(m_list, 1);

    m_rootLayout->addWidget(buildEmojiPanel());
    m_rootLayout->addWidget(buildComposer());

    // Qt::Popup makes this a top-level window that closes on a click outside it, while the page
    // still owns it. The one widget lives as long as the page; rebuildMoreMenu() replaces only its
    // content.
    m_moreMenu = new QWidget(this, Qt::Popup);
    m_moreMenu->setObjectName(QStringLiteral("netMoreMenu"));
    m_moreMenu->setAttribute(Qt::WA_StyledBackground);
    m_moreMenu->setStyleSheet(palette::sheet(
        "#netMoreMenu { background: $discoverCard; border: 1px solid $discoverCardBorder; "
        "border-radius: 12px; }"));
    m_moreMenu->hide();
}

QWidget *IntranetWidget::buildHeader()
{
    PageHeaderOptions options;
    options.layout = PageHeaderOptions::Layout::CentreTitle;
    options.height = kHeaderHeight;
    options.margins = {12, 8, 12, 8};
    options.spacing = 8;
    options.backFontPx = 14;
    options.backColour = "menuText";
    options.backHoverColour = "discoverSoft";
    auto *header =
        new PageHeader(QStringLiteral("netHeader"), QStringLiteral("Corva"), options, this);
    header->setStyleSheet(QStringLiteral("background: transparent;"));
    connect(header, &PageHeader::backRequested, this, &IntranetWidget::backRequested);

    auto *pill = new QWidget(header);
    pill->setObjectName(QStringLiteral("netTitlePill"));
    pill->setAttribute(Qt::WA_StyledBackground);
    pill->setStyleSheet(palette::sheet("#netTitlePill { background: $discoverCard; border: 1px "
                                       "solid $discoverCardBorder; border-radius: 18px; }"));
    auto *pillLayout = new QVBoxLayout(pill);
    pillLayout->setContentsMargins(20, 5, 20, 5);
    pillLayout->setSpacing(1);
    header->setTitleWidget(pill);
    // The label belongs to PageHeader. Adding it to the pill's layout moves it into the pill, so
    // that the name stands above the status line.
    QLabel *title = header->titleLabel();
    // A placeholder: the constructor ends in syncFromService(), whose refreshStatus() replaces the
    // text.
    m_statusLabel = new QLabel(QStringLiteral("启动中…"), pill);
    m_statusLabel->setAlignment(Qt::AlignCenter);
    m_statusLabel->setStyleSheet(
        palette::sheet("color: $discoverSoft; font-size: 11px; background: transparent;"));
    pillLayout->addWidget(title);
    pillLayout->addWidget(m_statusLabel);

    m_moreButton = toolButton(QStringLiteral("⋯"), 34,
                              "QToolButton { background: transparent; border: none; color: "
                              "$accent; font-size: 18px; font-weight: 700; }"
                              "QToolButton:hover { color: $accentLight; }",
                              header);
    connect(m_moreButton, &QToolButton::clicked, this, &IntranetWidget::toggleMoreMenu);
    header->addTrailing(m_moreButton);
    return header;
}

// Makes one label per entry of the emoji table. QLabel has no clicked signal, so each cell
// installs the page as its event filter and eventFilter() handles the click.
QWidget *IntranetWidget::buildEmojiPanel()
{
    m_emojiPanel = new QWidget(this);
    m_emojiPanel->setObjectName(QStringLiteral("netEmojiPanel"));
    m_emojiPanel->setAttribute(Qt::WA_StyledBackground);
    m_emojiPanel->setStyleSheet(palette::sheet("#netEmojiPanel { background: $discoverCard; }"));
    auto *grid = new QGridLayout(m_emojiPanel);
    grid->setContentsMargins(10, 10, 10, 10);
    grid->setSpacing(6);
    const auto &table = emojiTable();
    for (int i = 0; i < table.size(); ++i) {
        const QString &code = table.at(i).first;
        auto *cell = new QLabel(m_emojiPanel);
        cell->setFixedSize(kEmojiCell, kEmojiCell);
        cell->setAlignment(Qt::AlignCenter);
        // Fits the picture into 28 by 28 without distortion: one of 56 by 28 becomes 28 by 14 and
        // is centred in its cell.
        cell->setPixmap(QPixmap(emojiPathForCode(code))
                            .scaled(kEmojiPicture, kEmojiPicture, Qt::KeepAspectRatio,
                                    Qt::SmoothTransformation));
        cell->setCursor(Qt::PointingHandCursor);
        cell->setToolTip(code);
        cell->setStyleSheet(
            palette::sheet("QLabel:hover { background: $switchOff; border-radius: 6px; }"));
        cell->setProperty(kEmojiTag, code);
        cell->installEventFilter(this);
        // Fills row by row, twelve to a row: entry 25 goes to row 25 / 12 = 2, column 25 % 12 = 1.
        grid->addWidget(cell, i / kEmojiColumns, i % kEmojiColumns);
    }
    // Matches the initial false of m_emojiPanelVisible. An explicitly hidden child also stays
    // hidden when the page itself is shown.
    m_emojiPanel->hide();
    return m_emojiPanel;
}

QWidget *IntranetWidget::buildComposer()
{
    auto *bar = new QWidget(this);
    bar->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(12, 8, 12, 12);
    row->setSpacing(8);

    m_imageButton = toolButton(QStringLiteral("🖼"), 40,
                               "QToolButton { background: $discoverCard; border: 1px solid "
                               "$discoverCardBorder; border-radius: 20px; color: $discoverSoft; "
                               "font-size: 17px; }QToolButton:hover { background: $discoverRule; }",
                               bar);
    m_imageButton->setToolTip(QStringLiteral("发送图片"));
    connect(m_imageButton, &QToolButton::clicked, this, &IntranetWidget::onPickImage);
    row->addWidget(m_imageButton);

    // The wrapper draws the rounded frame, and the line edit and emoji button inside it are
    // transparent, so the two look like one field.
    auto *wrap = new QWidget(bar);
    wrap->setObjectName(QStringLiteral("netEditWrap"));
    wrap->setAttribute(Qt::WA_StyledBackground);
    wrap->setStyleSheet(palette::sheet("#netEditWrap { background: $discoverCard; border: 1px "
                                       "solid $discoverCardBorder; border-radius: 22px; }"));
    auto *wrapRow = new QHBoxLayout(wrap);
    wrapRow->setContentsMargins(14, 0, 4, 0);
    wrapRow->setSpacing(0);
    m_input = new QLineEdit(wrap);
    m_input->setPlaceholderText(QStringLiteral("发消息…"));
    m_input->setMinimumHeight(42);
    m_input->setStyleSheet(palette::sheet(
        "QLineEdit { background: transparent; border: none; color: $menuText; font-size: 14px; }"));
    // Enter and the send button share one slot, so both follow the same trimming and empty check.
    connect(m_input, &QLineEdit::returnPressed, this, &IntranetWidget::onSendClicked);
    wrapRow->addWidget(m_input, 1);
    m_emojiButton = toolButton(QStringLiteral("🙂"), 36,
                               "QToolButton { background: transparent; border: none; "
                               "font-size: 18px; }",
                               wrap);
    connect(m_emojiButton, &QToolButton::clicked, this, &IntranetWidget::toggleEmojiPanel);
    wrapRow->addWidget(m_emojiButton);
    row->addWidget(wrap, 1);

    m_sendButton = new QPushButton(QStringLiteral("▲"), bar);
    m_sendButton->setObjectName(QStringLiteral("netSendButton"));
    m_sendButton->setFixedSize(42, 42);
    m_sendButton->setCursor(Qt::PointingHandCursor);
    m_sendButton->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; border: none; border-radius: 21px; color: white; "
        "font-size: 17px; font-weight: 700; }QPushButton:hover { background: $accentLight; }"
        "QPushButton:disabled { background: $switchOff; color: $timeText; }"));
    connect(m_sendButton, &QPushButton::clicked, this, &IntranetWidget::onSendClicked);
    row->addWidget(m_sendButton);
    return bar;
}

// Called once, from the constructor; a second call would double the connections and run each
// handler twice. With the page as receiver or context, Qt drops the connections when the page is
// destroyed.
void IntranetWidget::connectService()
{
    connect(m_room, &IntranetService::peersChanged, this, &IntranetWidget::onPeersChanged);
    connect(m_room, &IntranetService::messagesChanged, this, &IntranetWidget::onMessagesChanged);
    connect(m_room, &IntranetService::runningChanged, this, &IntranetWidget::onRunningChanged);
    connect(m_room, &IntranetService::teamOperationMessage, this, [this](const QString &text) {
        ToastManager::instance()->showToast(text, ToastManager::Info, this);
    });
    connect(m_room, &IntranetService::openTeamChat, this, &IntranetWidget::openTeamChat);
    connect(m_teams, &Teams::teamMembersLoaded, this,
            [this](const QString &teamId) { onTeamMembersLoaded(teamId); });
    connect(m_avatars, &AvatarLoader::downloadFinished, this,
            [this](const QString &url) { m_model->avatarArrived(url); });
}

// Copies the whole state instead of waiting for signals, so the page is right from its first
// moment and after each time it is shown. The copies come first because the two redraws read them.
void IntranetWidget::syncFromService()
{
    m_peers = m_room->peerList;
    m_messages = m_room->recentMessages;
    m_running = m_room->running;
    rebuildMessageList();
    refreshStatus();
}

bool IntranetWidget::hasAccount() const
{
    return !m_session->user().accid.isEmpty();
}

// The team wins whenever it has members: with five in the team and two LAN peers the menu lists
// five. An empty team list falls back to the peers last copied into m_peers.
QList<IntranetPeer> IntranetWidget::memberList() const
{
    const QList<IntranetPeer> team = m_room->teamMemberPeers();
    return team.isEmpty() ? m_peers : team;
}

void IntranetWidget::refreshStatus()
{
    if (!m_statusLabel)
        return;
    // Passes the team and peer counts separately and leaves the choice of wording to
    // roomrules::statusText(). Needs m_peers and m_running to be up to date, so callers set them
    // first.
    m_statusLabel->setText(roomrules::statusText(hasAccount(), m_running,
                                                 int(m_room->teamMemberPeers().size()),
                                                 int(m_peers.size())));
}

void IntranetWidget::onTeamMembersLoaded(const QString &teamId)
{
    // Teams reports on any team, and only the one bound to this room matters. The empty check
    // comes first because an empty id would equal an empty boundTeamId.
    if (teamId.isEmpty() || teamId != m_room->boundTeamId)
        return;
    refreshStatus();
    if (m_moreMenu->isVisible())
        rebuildMoreMenu();
}

void IntranetWidget::onPeersChanged(const QList<IntranetPeer> &peers)
{
    m_peers = peers;
    refreshStatus();
    // Only an open menu is rebuilt. A closed one may hold old rows, since toggleMoreMenu()
    // rebuilds it before showing it.
    if (m_moreMenu->isVisible())
        rebuildMoreMenu();
}

void IntranetWidget::onMessagesChanged()
{
    // The signal carries no messages, so the full list is read again and the rows are rebuilt from
    // it.
    m_messages = m_room->recentMessages;
    rebuildMessageList();
}

void IntranetWidget::onRunningChanged(bool running)
{
    m_running = running;
    refreshStatus();
}

void IntranetWidget::onSendClicked()
{
    // Input of spaces alone trims to nothing: it is not sent and stays in the field. Otherwise the
    // trimmed text goes out, so "  hi " is sent as "hi".
    const QString text = m_input->text().trimmed();
    if (text.isEmpty())
        return;
    m_room->sendText(text);
    m_input->clear();
}

// Takes a picture from path to bytes to the service's prepared form, and sends only that form. A
// cancelled choice ends quietly; a failed read or preparation ends with a toast.
void IntranetWidget::onPickImage()
{
    const QString path = m_seams.pickImage
                             ? m_seams.pickImage(this)
                             : QFileDialog::getOpenFileName(
                                   this, QStringLiteral("选择图片"), filechooser::startDir(),
                                   QStringLiteral("图片 (*.png *.jpg *.jpeg *.gif *.bmp "
                                                  "*.webp)"));
    if (path.isEmpty())
        return;
    QFile file(path);
    // A FIFO or a device would block the window on open or read.
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        ToastManager::instance()->showToast(QStringLiteral("图片读取失败"), ToastManager::Info,
                                            this);
        return;
    }
    const QByteArray bytes = file.readAll();
    file.close();
    // An empty string is the failure answer here, so it must not reach sendImage().
    const QString prepared = m_room->prepareImage(bytes);
    if (prepared.isEmpty()) {
        ToastManager::instance()->showToast(QStringLiteral("图片处理失败"), ToastManager::Info,
                                            this);
        return;
    }
    m_room->sendImage(prepared);
}

void IntranetWidget::toggleEmojiPanel()
{
    // Tracks the choice in a flag rather than asking isVisible(), which is also false when the
    // panel is open but the page around it is hidden.
    m_emojiPanelVisible = !m_emojiPanelVisible;
    m_emojiPanel->setVisible(m_emojiPanelVisible);
    if (m_emojiPanelVisible)
        m_input->clearFocus();
}

bool IntranetWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Reading a property that was never set gives an invalid QVariant, so events from objects
        // without the tag fall through to the base class.
        const QVariant tag = watched->property(kEmojiTag);
        if (tag.isValid()) {
            const QString code = tag.toString();
            int position = m_input->cursorPosition();
            if (position < 0)
                position = int(m_input->text().size());
            // Setting the cursor also drops a selection, so insert() adds the code and does not
            // replace selected text. With "ab", the cursor at 1 and a three-character code, the
            // code lands between a and b and the cursor ends at 1 + 3 = 4.
            m_input->setCursorPosition(position);
            m_input->insert(code);
            m_input->setCursorPosition(position + int(code.size()));
            // Opening the panel took the focus from the input; giving it back lets the person type
            // on after the emoji.
            m_input->setFocus();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void IntranetWidget::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Started before the sync, so that the copies taken next already include whatever start()
    // changed.
    m_room->start();
    syncFromService();
}

void IntranetWidget::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The counterpart of start() in showEvent(). The page's copies are left as they are, and the
    // next show replaces them.
    m_room->stop();
}

void IntranetWidget::scrollToBottom()
{
    m_list->scrollToBottom();
}
