// The members menu of the LAN-room page, the anonymity switch and the create-team dialog.
#include "lanroom/IntranetWidget.h"

#include "core/DialogStyle.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/Teams.h"
#include "lanroom/IntranetService.h"
#include "lanroom/RoomRules.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The member list scrolls past this many rows.
constexpr int kVisibleMembers = 8;
// Used for both the size hint of a row and the height of the list in rebuildMoreMenu(). The two
// must agree, or the list would cut a row or leave a gap.
constexpr int kMemberRowHeight = 24;

// Plain text is forced because QLabel otherwise guesses the format: a nickname such as <b>x</b>
// would be rendered as markup instead of shown as typed.
QLabel *menuLabel(const QString &text, const char *sheet, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(palette::sheet(sheet));
    return label;
}

QFrame *menuSeparator(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setStyleSheet(palette::sheet("QFrame { color: $discoverCardBorder; background: "
                                       "$discoverCardBorder; border: none; max-height: 1px; }"));
    return line;
}

// Shared by the own row and the anonymity title. The member list repeats the same colour and size
// in its own sheet, so a change here needs the same change there to keep the rows alike.
const char *const kRowSheet = "color: $menuText; font-size: 13px; background: transparent;";

// A member's name drawn where the own row's label draws its text, without the item's margin.
class MemberNameDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    // Draws only the text and does not call the base class, so icons, check marks, hover and
    // selection are not painted. Font and colour come from the view's option, which lets the
    // list's style sheet decide them; a font or colour set on a single item would have no effect.
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override
    {
        // The list has no horizontal scroll bar, so a name wider than its row is shortened with an
        // ellipsis instead of being cut off.
        const QString name = option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight,
                                                           option.rect.width());
        // The view uses the same painter for the rows that follow, so the font and pen set here
        // must not leak out.
        painter->save();
        painter->setFont(option.font);
        painter->setPen(option.palette.color(QPalette::Text));
        painter->drawText(option.rect, Qt::AlignLeft | Qt::AlignVCenter, name);
        painter->restore();
    }
};

} // namespace

void IntranetWidget::toggleMoreMenu()
{
    if (m_moreMenu->isVisible()) {
        m_moreMenu->hide();
        return;
    }
    // Each opening starts from fresh content, because changes of peers or team members are not
    // applied to a closed menu.
    rebuildMoreMenu();
    // Shown first: the menu's frame from its style sheet counts in its width only once polished.
    m_moreMenu->show();
    placeMoreMenu();
}

void IntranetWidget::placeMoreMenu()
{
    // The position below depends on the menu's width, so the menu takes the size of its current
    // content first.
    m_moreMenu->adjustSize();
    // The button's bottom right corner in global coordinates, 4 px lower so that the menu does not
    // touch the button. Global, because the popup is a window and is moved in screen coordinates.
    const QPoint corner =
        m_moreButton->mapToGlobal(QPoint(m_moreButton->width(), m_moreButton->height() + 4));
    // The menu stays over the window it belongs to, not only on the screen.
    const QWidget *top = window();
    // The last pixel inside the window, hence the - 1, to match QRect::right(), which is also
    // inclusive. A window at x = 100 that is 800 wide gives 899; with a screen ending at 1919, the
    // smaller value 899 becomes the right edge.
    const int windowRight = top->mapToGlobal(QPoint(top->width() - 1, 0)).x();
    const int rightEdge = std::min(screenArea().right(), windowRight);
    m_moreMenu->move(roomrules::menuPosition(corner, m_moreMenu->width(), rightEdge));
}

QRect IntranetWidget::screenArea() const
{
    if (m_seams.screenArea)
        return m_seams.screenArea();
    QScreen *screen = QGuiApplication::primaryScreen();
    // The available geometry leaves out desktop panels and docks. Without a screen the result is a
    // null rectangle.
    return screen ? screen->availableGeometry() : QRect();
}

void IntranetWidget::clearMoreMenu()
{
    // Goes first because a widget holds one layout at a time, and rebuildMoreMenu() installs a new
    // one. Deleting a layout leaves its widgets alive, so they are removed separately below. On
    // the first call there is no layout, and deleting null does nothing.
    delete m_moreMenu->layout();
    // The switch that asked for this rebuild is among them: it goes once its click is over.
    const auto children = m_moreMenu->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly);
    for (QWidget *child : children) {
        child->hide();
        // Detached at once although deletion waits for the event loop; otherwise the search for
        // direct children at the end of rebuildMoreMenu() would find the old rows and show them
        // again.
        child->setParent(nullptr);
        child->deleteLater();
    }
}

// Refills the menu from the current state, whether it is open or closed. Anything shown in it has
// to be created here, since nothing from the previous content is kept.
void IntranetWidget::rebuildMoreMenu()
{
    clearMoreMenu();
    auto *layout = new QVBoxLayout(m_moreMenu);
    layout->setContentsMargins(16, 12, 16, 12);
    layout->setSpacing(8);
    // Taken once, so the count in the header, the rows of the list and the create button agree
    // with one another.
    const QList<IntranetPeer> members = memberList();

    layout->addWidget(menuLabel(roomrules::menuHeader(int(members.size())),
                                "color: $menuText; font-size: 13px; font-weight: 600; "
                                "background: transparent;",
                                m_moreMenu));
    layout->addWidget(menuLabel(roomrules::ownMenuRow(servertext::name(m_session->user().nickname)),
                                kRowSheet, m_moreMenu));

    if (!members.isEmpty()) {
        auto *list = new QListWidget(m_moreMenu);
        list->setObjectName(QStringLiteral("netMemberList"));
        list->setFrameShape(QFrame::NoFrame);
        list->setSelectionMode(QAbstractItemView::NoSelection);
        list->setFocusPolicy(Qt::NoFocus);
        list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        // setItemDelegate() does not take ownership, so the list is given as parent to free the
        // delegate along with it.
        list->setItemDelegate(new MemberNameDelegate(list));
        list->setStyleSheet(palette::sheet("QListWidget { background: transparent; border: none; "
                                           "color: $menuText; font-size: 13px; }") +
                            palette::sheet(palette::kThinScrollBarSheet));
        for (const IntranetPeer &peer : members) {
            // Passing the list as parent also appends the item, so no addItem() call is needed.
            auto *item = new QListWidgetItem(
                servertext::name(roomrules::memberRow(peer.nick, peer.accid)), list);
            // Only the height counts: the list stretches each row to its own width, so 0 is
            // enough.
            item->setSizeHint(QSize(0, kMemberRowHeight));
        }
        // Grows with the members up to the limit and then scrolls: three members give 24 * 3 + 2 =
        // 74 px, twenty give 24 * 8 + 2 = 194 px.
        list->setFixedHeight(kMemberRowHeight * qMin(int(members.size()), kVisibleMembers) + 2);
        layout->addWidget(list);
    }

    layout->addWidget(menuSeparator(m_moreMenu));
    layout->addWidget(buildAnonymityRow());

    if (!members.isEmpty()) {
        layout->addWidget(menuSeparator(m_moreMenu));
        auto *create = new QPushButton(QStringLiteral("➕ 创建群聊"), m_moreMenu);
        create->setObjectName(QStringLiteral("netCreateTeam"));
        create->setCursor(Qt::PointingHandCursor);
        create->setStyleSheet(palette::sheet(
            "QPushButton { background: transparent; border: none; text-align: left; color: "
            "$accent; font-size: 13px; }QPushButton:hover { color: $accentLight; }"));
        connect(create, &QPushButton::clicked, this, [this] {
            // The popup is closed before the modal dialog opens, so the two do not compete for the
            // mouse and keyboard.
            m_moreMenu->hide();
            onCreateTeamClicked();
        });
        layout->addWidget(create);
    }
    // Content that changes while the menu is open may widen it: sized and placed again as an
    // open does, with the new rows shown now rather than at the next turn, so both count them.
    if (m_moreMenu->isVisible()) {
        // Reached only by rebuilds of an open menu. On a normal opening the menu is still hidden
        // at this point, and toggleMoreMenu() shows and places it afterwards.
        for (QWidget *child :
             m_moreMenu->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly))
            child->show();
        placeMoreMenu();
    }
}

// Reads the room's anonymity state once, while building. Hint, caption and colours do not follow
// later changes by themselves; toggleAnon() gets them updated by rebuilding the whole menu.
QWidget *IntranetWidget::buildAnonymityRow()
{
    auto *row = new QWidget(m_moreMenu);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *box = new QHBoxLayout(row);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addWidget(menuLabel(QStringLiteral("匿名模式"), kRowSheet, row));
    auto *hint = menuLabel(roomrules::anonymityHint(m_room->anonymous, m_room->anonNick),
                           "color: $discoverMuted; font-size: 11px; background: transparent;", row);
    hint->setObjectName(QStringLiteral("netAnonHint"));
    texts->addWidget(hint);
    box->addLayout(texts, 1);

    auto *toggle = new QPushButton(m_room->anonymous ? QStringLiteral("已开") : QStringLiteral("已关"),
                                   row);
    toggle->setObjectName(QStringLiteral("netAnonSwitch"));
    toggle->setFixedSize(52, 26);
    toggle->setCursor(Qt::PointingHandCursor);
    toggle->setStyleSheet(palette::sheet(
        m_room->anonymous ? "QPushButton { background: $accent; border: none; border-radius: 13px; "
                            "color: white; font-size: 11px; }"
                          : "QPushButton { background: $switchOff; border: 1px solid "
                            "$avatarPlaceholder; border-radius: 13px; color: $discoverMuted; "
                            "font-size: 11px; }"));
    connect(toggle, &QPushButton::clicked, this, &IntranetWidget::toggleAnon);
    box->addWidget(toggle);
    return row;
}

// Flips the room's own flag rather than a state held by the button, then rebuilds from what the
// room now reports. This runs inside the click of a switch that the rebuild replaces, which is why
// clearMoreMenu() must defer deletion.
void IntranetWidget::toggleAnon()
{
    m_room->setAnonymous(!m_room->anonymous);
    rebuildMoreMenu();
}

// Returns the dialog's result code, from the seam if one is set. The call blocks until the dialog
// is finished, and onCreateTeamClicked() relies on that when it reads the name field afterwards.
int IntranetWidget::runDialog(QDialog &dialog)
{
    return m_seams.runDialog ? m_seams.runDialog(dialog) : dialog.exec();
}

// Asks for a name, creates the team and, once that has succeeded, posts a card for it in the room.
// The dialog lives on the stack, so its fields can still be read after it closes and are freed on
// return.
void IntranetWidget::onCreateTeamClicked()
{
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("netCreateTeamDialog"));
    dialog.setWindowTitle(QStringLiteral("创建群聊"));
    dialog.setFixedWidth(340);
    dialog.setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    layout->addWidget(menuLabel(QStringLiteral("群名将展示给Corva成员，点加入即进群"),
                                "color: $discoverSoft; font-size: 12px; background: transparent;",
                                &dialog));
    auto *name = new QLineEdit(&dialog);
    name->setObjectName(QStringLiteral("netTeamName"));
    name->setPlaceholderText(QStringLiteral("群名称（最多 30 字）"));
    // Limits the name while it is typed. The trim after the dialog can only shorten it, so the
    // limit still holds for the name that is used.
    name->setMaxLength(roomrules::kTeamNameMaxChars);
    name->setStyleSheet(palette::sheet(
        "QLineEdit { background: $discoverCard; border: 1px solid $discoverCardBorder; "
        "border-radius: 8px; color: $menuText; font-size: 14px; padding: 8px 10px; }"));
    layout->addWidget(name);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("创建并发送"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("取消"));
    // The button box only emits signals; without these two connections neither button would close
    // the dialog.
    connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    layout->addWidget(buttons);
    // The dark look of every box, and buttons without the desktop's stock icons.
    DialogStyle::apply(&dialog);
    name->setFocus();

    if (runDialog(dialog) != QDialog::Accepted)
        return;
    // The check follows the trim, so a name of spaces counts as empty. The dialog is closed by
    // then: the person gets a toast and has to open it again.
    const QString teamName = name->text().trimmed();
    if (teamName.isEmpty()) {
        ToastManager::instance()->showToast(QStringLiteral("群名称不能为空"), ToastManager::Info,
                                            this);
        return;
    }
    // The answer may come after the page is gone. The callback therefore holds a guarded pointer,
    // which turns null with the page, and its own copy of the name instead of references to
    // locals.
    const QPointer<IntranetWidget> self(this);
    m_teams->createTeamForIntranet(teamName, [self, teamName](bool ok, const QString &teamId) {
        if (!self)
            return;
        // Both are required, because a card without a team id would have no team to point to. A
        // success with an empty id is reported as a failure.
        if (ok && !teamId.isEmpty()) {
            self->m_room->sendGroupCard(teamId, teamName, QString());
            return;
        }
        ToastManager::instance()->showToast(QStringLiteral("创建群聊失败"), ToastManager::Info,
                                            self);
    });
}
