#include "mainwindow/MainWindow.h"

#include "account/ItemHost.h"
#include "account/MePage.h"
#include "account/SettingsItems.h"
#include "account/SettingsRules.h"
#include "core/AvatarLoader.h"
#include "core/KeyStore.h"
#include "core/Session.h"
#include "core/StartAtLogin.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "mainwindow/MainWindowSeams.h"

#include <QStackedWidget>
#include <QTimer>

#include <iterator>
#include <utility>

// The settings item in the content pane: the page of a tag from the items' table, whose builders
// are the window's own (account/MainWindow_settingspages.cpp) and those of
// account/SettingsItems.cpp alike, put in place of the item shown before, and what the item pages
// ask of the window.

using settingsrules::Item;

void MainWindow::openSettingsItem(const QString &tag)
{
    m_leftStack->setCurrentWidget(mePage());
    if (tag == QLatin1String(settingsrules::kMemberCenterTag)) {
        showMemberCenter();
        return;
    }
    placeSettingsItem(buildSettingsItem(tag));
}

void MainWindow::placeSettingsItem(QWidget *page)
{
    // Rows inside an item page open other items: the old page goes once the click that asked
    // for the new one has been handled.
    if (m_settingsItemPage) {
        m_rightStack->removeWidget(m_settingsItemPage);
        m_settingsItemPage->hide();
        m_settingsItemPage->deleteLater();
    }
    m_rightStack->addWidget(page);
    m_settingsItemPage = page;
    m_rightStack->setCurrentWidget(page);
}

void MainWindow::reopenSettingsItem(const QString &tag)
{
    QTimer::singleShot(0, this, [this, tag] { openSettingsItem(tag); });
}

ItemHost MainWindow::itemHost()
{
    ItemHost host;
    host.window = this;
    host.open = [this](const QString &tag) { openSettingsItem(tag); };
    host.reopen = [this](const QString &tag) { reopenSettingsItem(tag); };
    host.userChanged = [this] {
        mePage()->setUser(m_services.session->user());
        m_leftStack->setCurrentWidget(m_mePage);
    };
    host.chooseGlobalBackground = [this] {
        showChatBackgroundDialog(QLatin1String(kGlobalChatBackgroundKey));
    };
    host.chooseFile = [this](const QString &caption, const QString &filter) {
        return mainseams::chooseFile(this, caption, filter);
    };
    host.chooseSaveFile = [this](const QString &caption, const QString &proposed,
                                 const QString &filter) {
        return mainseams::chooseSaveFile(this, caption, proposed, filter);
    };
    return host;
}

QWidget *MainWindow::buildSettingsItem(const QString &tag)
{
    using namespace settingsitems;
    // Every item with a page of its own, once, whichever side builds it.
    static constexpr Row kItems[] = {
        {Item::MessageNotice, messageNoticePage},
        {Item::Feedback, feedbackPage},
        {Item::About, aboutPage},
        {Item::DeleteAccount, deleteAccountPage},
        {Item::TeenMode, teenModePage},
        {Item::CustomerService, customerServicePage},
        {Item::ChatBackground, chatBackgroundPage},
        {Item::GeneralSettings, buildGeneralSettingsPage},
        {Item::Automation, automationPage},
        {Item::AccountId, buildAccountIdPage},
        {Item::Bindings, buildAccountBindingPage},
        {Item::Devices, buildDeviceManagementPage},
        {Item::Profile, profilePage},
        {Item::Keywords, keywordsPage},
        {Item::Password, passwordPage},
        {Item::RealName, buildRealNameAuthPage},
        {Item::MyQrCode, buildMyQrCodePage},
    };
    // Each item but the pending one has its row, in the order of the items: an item added without
    // its row does not build.
    static_assert(std::size(kItems) == std::size_t(Item::Pending));
    static_assert([] {
        for (std::size_t i = 0; i < std::size(kItems); ++i) {
            if (kItems[i].item != Item(i))
                return false;
        }
        return true;
    }());
    const SettingsItemServices services{m_services.account, m_services.session,
                                        AvatarLoader::instance(), &KeyStore::current(),
                                        &StartAtLogin::current()};
    return pageFor(tag, kItems, std::size(kItems), itemHost(), services);
}
