/*
 * Shows one page of wallet bills as a scrolling list of rows. The constructor sets up just the
 * frame and a loading text; the owner then calls load, whose answer arrives in onBills. A failure
 * replaces the loading text with the message, while a success removes it and adds the rows or a
 * note that there are none. Rows are built by the helpers above the class from a BillRow that
 * memberrules has already worked out, so no JSON is interpreted in the widgets.
 */
#include "account/BillListPage.h"

#include "account/MemberRules.h"
#include "account/SettingsWidgets.h"
#include "account/WalletApi.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

const char kStatusSheet[] =
    "color: $textSecondary; font-size: 13px; padding: 40px; background: transparent;";

// Plain text format keeps bill texts from being read as markup. The sheet must arrive ready to
// use, since $names are not resolved here.
QLabel *label(const QString &text, const QString &sheet, const QString &name)
{
    auto *result = new QLabel(text);
    result->setObjectName(name);
    result->setTextFormat(Qt::PlainText);
    result->setStyleSheet(sheet);
    return result;
}

QLabel *statusLabel(const QString &text)
{
    QLabel *status = label(text, palette::sheet(kStatusSheet), QStringLiteral("billStatus"));
    status->setAlignment(Qt::AlignCenter);
    status->setWordWrap(true);
    return status;
}

QWidget *billRowWidget(const memberrules::BillRow &bill)
{
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("billRow"));
    row->setAttribute(Qt::WA_StyledBackground);
    // The height is fixed, and the stretches above and below the two texts centre them in it as a
    // pair.
    row->setFixedHeight(56);
    row->setStyleSheet(
        palette::sheet("QWidget#billRow { background: $pane; border-radius: 10px; }"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    texts->addWidget(
        label(bill.title, palette::sheet("color: $text; font-size: 13px; background: transparent;"),
              QStringLiteral("billTitle")));
    texts->addWidget(label(
        bill.time, palette::sheet("color: $textMuted; font-size: 11px; background: transparent;"),
        QStringLiteral("billTime")));
    texts->addStretch();
    layout->addLayout(texts, 1);
    // The colour comes with the bill and is inserted by arg, which is why this sheet does not go
    // through palette::sheet as its neighbours do.
    layout->addWidget(label(bill.amount,
                            QStringLiteral("color: %1; font-size: 14px; font-weight: 600; "
                                           "background: transparent;")
                                .arg(QLatin1String(bill.colour)),
                            QStringLiteral("billAmount")));
    return row;
}

} // namespace

BillListPage::BillListPage(WalletApi *wallet, QWidget *parent)
    : QWidget(parent)
    , m_wallet(wallet)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("billListPage"));
    // Drops the outer margins so that the header bar reaches the edges; the list gets its own 20px
    // margins below, inside the scroll area.
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(settingsui::headerBar(QStringLiteral("账单"), true));
    layout->addWidget(settingsui::scrollColumn(8, &m_list));
    m_list->setContentsMargins(20, 20, 20, 20);
    m_status = statusLabel(QStringLiteral("加载中..."));
    m_list->addWidget(m_status);
}

// Meant for one call per page, since a success ends the life of the status label that a failure
// writes to. The handler is attached before the fetch, so a quick answer is not missed, and the
// page as context keeps it from running after the page is gone.
void BillListPage::load()
{
    connectOnce(m_wallet, &WalletApi::billListLoaded, this,
                [this](bool success, const QJsonArray &bills, const QString &msg) {
                    onBills(success, bills, msg);
                });
    m_wallet->fetchBillList(1, memberrules::kBillPageSize);
}

void BillListPage::onBills(bool success, const QJsonArray &bills, const QString &msg)
{
    if (!success) {
        // The status label is reused for the error, so the message stands where the loading text
        // was and the list stays without rows.
        m_status->setText(servertext::shown(msg));
        return;
    }
    // Deleting the widget also takes it out of the layout at once, so the first row starts at the
    // top. The pointer is cleared because the member outlives the label.
    delete m_status;
    m_status = nullptr;
    if (bills.isEmpty())
        m_list->addWidget(statusLabel(QStringLiteral("暂无账单记录")));
    // The page asked for one page of bills; a longer answer is cut to it.
    for (int i = 0; i < bills.size() && i < memberrules::kBillPageSize; ++i)
        m_list->addWidget(billRowWidget(memberrules::billRow(bills.at(i).toObject())));
    // Added after the rows to push them to the top; without it a short list would be spread over
    // the height of the scroll area.
    m_list->addStretch();
}
