/*
 * Builds a narrow column of navigation buttons and keeps one of them lit. A click only emits
 * pageRequested; the lit state changes when setCurrentPage is called. Buttons are stored in table
 * order and addressed by page number, so a button's index must equal its page's value. m_litPage
 * remembers which icon is lit, so that a page change reloads only the icons that differ.
 */
#include "mainwindow/SideBar.h"

#include "core/Palette.h"
#include "core/Paths.h"
#include "mainwindow/MainWindow.h"
#include "mainwindow/MainWindowRules.h"

#include <QIcon>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

constexpr int kSideBarWidth = 60;
constexpr int kAvatarSize = 36;
constexpr int kNavButtonSize = 40;
constexpr int kNavIconSize = 22;

struct NavButton
{
    int page;
    const char *name;
    const char *toolTip;
};

// By main page; the menu button alone keeps its icon and is not checkable.
const NavButton kNavButtons[] = {
    {MainWindow::ChatsPage, "chatNavBtn", "聊天"},
    {MainWindow::ContactsPage, "contactsNavBtn", "通讯录"},
    {MainWindow::DiscoverPage, "discoverNavBtn", "动态"},
    {MainWindow::MePage, "menuNavBtn", "菜单"},
};

const char *const kNavSheet =
    "QToolButton { color: $textMuted; background: transparent; border: none; border-radius: "
    "8px; font-size: 18px; }"
    "QToolButton:hover { color: $textSecondary; background: $overlayHover; }"
    "QToolButton:checked { color: $onAccent; background: transparent; }";

// The lit or dim icon of a main page's button; the menu button keeps its one icon.
QIcon navIcon(int page, bool on)
{
    // An empty file name from the rules selects the menu icon, whether lit or not.
    const QString file = mainrules::navIconFile(page, on);
    return QIcon(paths::iconPath(file.isEmpty() ? QStringLiteral("icon_menu.png") : file));
}

QToolButton *navButton(const NavButton &entry, const QString &sheet)
{
    auto *button = new QToolButton;
    button->setObjectName(QLatin1String(entry.name));
    button->setFixedSize(kNavButtonSize, kNavButtonSize);
    button->setIcon(navIcon(entry.page, entry.page == MainWindow::ChatsPage));
    button->setIconSize(QSize(kNavIconSize, kNavIconSize));
    // This must come before setChecked, which has no effect on a button that isn't checkable.
    button->setCheckable(entry.page != MainWindow::MePage);
    button->setChecked(entry.page == MainWindow::ChatsPage);
    button->setToolTip(QString::fromUtf8(entry.toolTip));
    button->setStyleSheet(sheet);
    return button;
}

} // namespace

SideBar::SideBar(QWidget *parent)
    : QFrame(parent)
{
    setObjectName(QStringLiteral("sideBar"));
    setFixedWidth(kSideBarWidth);
    // The selector names this frame, so the border and background don't spread to the child
    // widgets.
    setStyleSheet(palette::sheet(
        "QFrame#sideBar { background: $sideBar; border-right: 1px solid $separator; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 20, 0, 30);
    layout->setSpacing(24);

    m_avatar = new QPushButton(QStringLiteral("我"));
    m_avatar->setObjectName(QStringLiteral("avatarBtn"));
    m_avatar->setFixedSize(kAvatarSize, kAvatarSize);
    m_avatar->setToolTip(QStringLiteral("个人中心"));
    m_avatar->setStyleSheet(palette::sheet(
        "QPushButton { border-radius: 8px; border: 1px solid $overlaySubtle; background: $accent; "
        "color: $onAccent; font-size: 14px; font-weight: 600; }"
        "QPushButton:hover { background: $avatarButtonHover; }"));
    layout->addWidget(m_avatar, 0, Qt::AlignHCenter);

    const QString sheet = palette::sheet(kNavSheet);
    for (const NavButton &entry : kNavButtons) {
        QToolButton *button = navButton(entry, sheet);
        // The entry is captured by value; it holds just a number and pointers to string literals,
        // so the copy stays valid after the loop. Connecting to clicked rather than toggled keeps
        // setChecked in setCurrentPage from requesting a page again.
        connect(button, &QToolButton::clicked, this,
                [this, entry] { emit pageRequested(entry.page); });
        // The stretch goes in just before the menu button and takes the spare height, which pushes
        // that button to the foot.
        if (entry.page == MainWindow::MePage)
            layout->addStretch();
        layout->addWidget(button, 0, Qt::AlignHCenter);
        m_pageButtons.append(button);
    }
    // Must agree with the icons drawn above, or the first setCurrentPage would leave a wrong icon
    // in place.
    m_litPage = MainWindow::ChatsPage; // as navButton drew them
}

void SideBar::setCurrentPage(int page)
{
    for (int i = 0; i < m_pageButtons.size(); ++i) {
        QToolButton *button = m_pageButtons.at(i);
        // The check is set on each call, even for an unchanged page, because a click toggles a
        // checkable button by itself.
        button->setChecked(i == page);
        // Only a button that lights up or goes dim gets a new icon: each is a file decoded anew,
        // and every opened chat comes through here.
        if ((i == page) != (i == m_litPage))
            button->setIcon(navIcon(i, i == page));
    }
    // Updated after the loop, which compares against the old value.
    m_litPage = page;
}
