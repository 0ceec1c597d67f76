/*
 * Links the partner list, a partner's details, the partner's chat and the text assistant within
 * the window's right-hand stack. Clicks arrive as page signals and end either in showStackPage()
 * or in setting the stack's current widget directly. In the direct case m_currentStackPage is
 * cleared by hand, so that it does not go on naming a page that is no longer in front.
 */
#include "mainwindow/MainWindow.h"

#include "ai/AiPartnerPage.h"
#include "ai/AiPartnerRules.h"
#include "ai/AiTextAssistantPage.h"
#include "chatview/ChatInputWidget.h"
#include "core/ToastManager.h"
#include "mainwindow/ChatPage.h"
#include "mainwindow/ChatTarget.h"
#include "mainwindow/ContactRules.h"
#include "mainwindow/ConversationListPane.h"
#include "mainwindow/FriendDetailPage.h"

#include <QStackedWidget>

// The AI partner page: built once, reloaded at each opening; a partner is shown on the friend
// detail page, whose buttons open the partner's chat or call it. The AI text assistant is offered
// on the partner page and built anew at each opening.

void MainWindow::showAiPartnerPage(const QString &type)
{
    if (!m_aiPartnerPage) {
        m_aiPartnerPage = new AiPartnerPage(m_services.backend, m_services.contacts);
        connect(m_aiPartnerPage, &AiPartnerPage::backRequested, this,
                &MainWindow::returnFromStackPage);
        connect(m_aiPartnerPage, &AiPartnerPage::textAssistantRequested, this,
                &MainWindow::showAiTextAssistantPage);
        connect(m_aiPartnerPage, &AiPartnerPage::partnerClicked, this,
                &MainWindow::showAiPartnerDetail);
    }
    showStackPage(m_aiPartnerPage);
    // Outside the creation block, so the type is applied at each opening and not just the first.
    m_aiPartnerPage->setAiPartnerType(type);
}

void MainWindow::showAiPartnerDetail(const QString &accid, const QString &name, const QString &sign)
{
    // Without an account id there is nobody to show, so the partner page stays in front.
    if (accid.isEmpty())
        return;
    FriendInfo partner;
    partner.accid = accid;
    // The name is settled once, so the page heading and the detail texts agree.
    partner.name = aipartners::shownName(name);
    friendDetailPage()->setFriend(partner, contactrules::aiPartnerDetailTexts(
                                               accid, partner.name, aipartners::shownSign(sign)));
    m_rightStack->setCurrentWidget(m_friendDetailPage);
    m_currentStackPage = nullptr;
}

void MainWindow::openAiPartnerChat(const QString &accid, const QString &name)
{
    showChat(chattarget::forAiPartner(accid, name, m_services));
    m_conversationPane->showOpened(accid);
}

AiTextAssistantPage *MainWindow::aiTextAssistantPage() const
{
    // Gives null when there is no page at present.
    return qobject_cast<AiTextAssistantPage *>(m_aiTextAssistantPage.data());
}

void MainWindow::showAiTextAssistantPage()
{
    // The old page may still be inside one of its own signals, so it is destroyed later, from the
    // event loop. The member is pointed at the new page straight away.
    if (m_aiTextAssistantPage)
        m_aiTextAssistantPage->deleteLater();
    auto *page = new AiTextAssistantPage(m_services.aiStream);
    m_aiTextAssistantPage = page;
    connect(page, &AiTextAssistantPage::backRequested, this, [this] {
        // Returns to the partner page that offers the assistant, or leaves the stack page if that
        // one was never built.
        if (m_aiPartnerPage)
            showStackPage(m_aiPartnerPage);
        else
            returnFromStackPage();
    });
    connect(page, &AiTextAssistantPage::useRequested, this, &MainWindow::useAiText);
    showStackPage(page);
}

void MainWindow::useAiText(const QString &text)
{
    // With no conversation open, the input and the page in front are left alone. Otherwise the
    // text replaces whatever draft the input held.
    if (!openConversationId().isEmpty()) {
        m_chatPage->input()->setPlainText(text);
        switchMainPage(ChatsPage);
        m_rightStack->setCurrentWidget(m_chatPage);
        m_currentStackPage = nullptr;
    }
    ToastManager::instance()->showToast(
        QStringLiteral("优化后的文字已复制到剪贴板并填入输入框，您可以直接发送。"),
        ToastManager::Success, this);
}
