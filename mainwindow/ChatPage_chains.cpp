/*
 * Acts on the open chat, whose id and team flag are read from m_chat. A chain is parsed or started
 * here and then handed with the message service to a modal dialog, while a check-in goes out
 * directly as a custom message. The statistics take the opposite way: entries come from the open
 * chat's log, pass through chainrules and end as list rows. The background is looked up by account
 * and chat, so another chat's picture shows only after a new lookup.
 */
#include "mainwindow/ChatPage.h"

#include "chatview/MessageDisplayWidget.h"
#include "core/Clock.h"
#include "core/Palette.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "im/ChatLog.h"
#include "im/Contacts.h"
#include "im/Messages.h"
#include "im/Teams.h"
#include "mainwindow/ChainDialog.h"
#include "mainwindow/ChainRules.h"
#include "mainwindow/ChatBackgroundDialog.h"
#include "mainwindow/ChatBackgroundStore.h"
#include "mainwindow/OpenChat.h"
#include "mainwindow/PaneWidgets.h"

#include <QAction>
#include <QDate>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

// Chains and check-ins of the chat page: the more menu, the chain dialog, sending a check-in and
// the check-in statistics of a day; the chat background behind the transcript.

namespace {

constexpr int kMenuGap = 4;
constexpr int kStatsWidth = 360;
constexpr int kStatsHeight = 420;
// Twice the 18px corner radius in the close button's sheet, which rounds its ends to half circles;
// change both together.
constexpr int kCloseHeight = 36;

} // namespace

void ChatPage::showMoreMenu()
{
    QMenu menu(this);
    menu.setStyleSheet(panes::toolMenuSheet());
    QAction *chain = menu.addAction(QStringLiteral("📋 发起接龙"));
    QAction *checkin = menu.addAction(QStringLiteral("✅ 打卡"));
    // Blocks until the menu closes and returns null when it is dismissed, which matches neither
    // action below. With a button 32px high the menu opens at y = 36 in the button's coordinates.
    QAction *chosen = menu.exec(m_moreBtn->mapToGlobal(QPoint(0, m_moreBtn->height() + kMenuGap)));
    if (chosen == chain)
        showChainDialog(QString());
    else if (chosen == checkin)
        sendCheckin();
}

void ChatPage::showChainDialog(const QString &chainJson)
{
    if (!m_chat->isTeam())
        return;
    // Kept as a copy, since the dialog runs its own event loop and opening another chat replaces
    // m_chat.
    const QString teamId = m_chat->id();
    const bool continuing = !chainJson.isEmpty();
    chainrules::Chain chain = chainrules::parseChain(chainJson);
    // A new chain starts with the user's own entry as its only item, under the name the team
    // knows; a continued one keeps the items parsed from its JSON.
    if (!continuing) {
        const QString accid = m_services.session->user().accid;
        chain.items = QStringList{chainrules::appendEntry({}, memberName(teamId, accid))};
    }
    ChainDialog dialog(m_services.messages, teamId, chain, continuing, this);
    dialog.exec();
}

void ChatPage::sendCheckin()
{
    if (!m_chat->isOpen())
        return;
    // The day is taken at the moment of sending. Only a refused send is reported here.
    if (!m_services.messages->sendCustomMessage(m_chat->id(),
                                                chainrules::checkinContent(clock::now().date()),
                                                chainrules::kCheckinPreview))
        ToastManager::instance()->showToast(QStringLiteral("发送失败"), ToastManager::Info, this);
}

void ChatPage::showCheckinStatsDialog(const QString &date)
{
    const QList<chainrules::CheckinRow> rows =
        chainrules::mergeCheckins(checkins(m_chat->id(), date));

    QDialog dialog(this);
    dialog.setWindowTitle(QStringLiteral("打卡统计"));
    dialog.setFixedSize(kStatsWidth, kStatsHeight);
    dialog.setStyleSheet(
        palette::sheet("QDialog { background: $pane; } QLabel { color: $dialogText; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto *heading = new QLabel(QStringLiteral("%1 打卡统计").arg(date));
    heading->setStyleSheet(QStringLiteral("font-size: 16px; font-weight: 600;"));
    layout->addWidget(heading);
    // Counts the merged rows, so the number agrees with the numbered list below; without check-ins
    // it reads 0 above the placeholder item.
    auto *count = new QLabel(QStringLiteral("共 %1 人打卡").arg(rows.size()));
    count->setObjectName(QStringLiteral("checkinCountLabel"));
    count->setStyleSheet(palette::sheet("color: $textSecondary; font-size: 12px;"));
    layout->addWidget(count);

    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("checkinList"));
    list->setStyleSheet(ChainDialog::listSheet());
    if (rows.isEmpty())
        list->addItem(QStringLiteral("暂无打卡记录"));
    for (int i = 0; i < rows.size(); ++i) {
        const chainrules::CheckinRow &row = rows.at(i);
        // An entry recorded without a name falls back to the member's present name in the team, at
        // worst the account id.
        const QString name = row.name.isEmpty() ? memberName(m_chat->id(), row.accid) : row.name;
        list->addItem(chainrules::checkinRowText(i + 1, name, row.time));
    }
    layout->addWidget(list, 1);

    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setFixedHeight(kCloseHeight);
    close->setStyleSheet(
        palette::sheet("QPushButton { background: $dialogButton; color: $dialogText; border: none; "
                       "border-radius: 18px; font-size: 13px; }"
                       "QPushButton:hover { background: $dialogButtonHover; }"));
    connect(close, &QPushButton::clicked, &dialog, &QDialog::accept);
    layout->addWidget(close);
    dialog.exec();
}

QVariantList ChatPage::checkins(const QString &conversationId, const QString &date) const
{
    // Without an open chat there is no log and the answer is empty. Otherwise the open chat's log
    // answers, whichever conversation is asked for.
    const ChatLog *log = m_chat->log();
    return log ? log->checkins(conversationId, date) : QVariantList();
}

void ChatPage::applyChatBackground()
{
    m_transcript->setBackgroundImage(
        chatBackgroundFor(m_services.session->user().accid, m_chat->id()));
}

void ChatPage::showChatBackgroundDialog(const QString &key)
{
    ChatBackgroundDialog dialog(m_services.session->user().accid, key, this);
    // The slot looks up the open chat's background, not that of `key`, so the transcript keeps its
    // own picture when another key is edited.
    connect(&dialog, &ChatBackgroundDialog::changed, this, &ChatPage::applyChatBackground);
    dialog.exec();
}
