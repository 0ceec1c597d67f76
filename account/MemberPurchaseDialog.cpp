/*
 * Builds a fixed-size modal dialog that orders a membership for a phone number through the wallet.
 * The constructor lays out the price card, the phone field and the two buttons, and keeps the type
 * and the payment seams for later. confirm() checks the field, then either warns and stops, or
 * locks the button and sends the order. The answer goes to paymentflow::onMemberOrderCreated(),
 * which unlocks that button and accepts the dialog once the order needs nothing more from it.
 */
#include "account/MemberPurchaseDialog.h"

#include "account/AccountStyle.h"
#include "account/SettingsWidgets.h"
#include "account/WalletApi.h"
#include "account/WalletRules.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 340;
constexpr int kButtonHeight = 42;

const char kPriceSheet[] =
    "color: $walletGold; font-size: 18px; font-weight: 700; background: transparent;";

// QString::number() gives up to six significant digits and no trailing zeros, so 19.9 reads
// "¥19.9" and 20.0 reads "¥20". The card and the confirm button both use it, so their prices read
// alike.
QString yuan(double amount)
{
    return QStringLiteral("¥") + QString::number(amount);
}

} // namespace

MemberPurchaseDialog::MemberPurchaseDialog(WalletApi *wallet, const QString &phone,
                                           const PaymentSeams &seams, const QString &type,
                                           const QString &name, double listPrice, double price,
                                           QWidget *parent)
    : QDialog(parent)
    , m_wallet(wallet)
    , m_seams(seams)
    , m_type(type)
{
    // Closing destroys the dialog, so it must be created with new, and its pointer must not be
    // used once it has been accepted or rejected.
    setAttribute(Qt::WA_DeleteOnClose);
    setModal(true);
    // The name goes through servertext::name() once, and the window title and the heading share
    // the result. The type is not display text and reaches the order unchanged.
    const QString shownName = servertext::name(name);
    setWindowTitle(QStringLiteral("购买") + shownName);
    setFixedSize(kWidth, kHeight);
    setStyleSheet(palette::sheet("QDialog { background-color: $pane; }"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(16);
    layout->addWidget(settingsui::plainLabel(QStringLiteral("购买会员 - ") + shownName,
                                             "color: $text; font-size: 18px; font-weight: 600;",
                                             QStringLiteral("memberPurchaseTitle")));
    layout->addWidget(buildPriceCard(listPrice, price));
    layout->addWidget(settingsui::plainLabel(QStringLiteral("手机号"),
                                             "color: $textSecondary; font-size: 13px;"));
    // The given phone number is only a starting value. confirm() reads the field again, so the
    // order carries what stands there when the button is clicked.
    m_phoneEdit = new QLineEdit(phone);
    m_phoneEdit->setObjectName(QStringLiteral("memberPhone"));
    m_phoneEdit->setPlaceholderText(QStringLiteral("请输入手机号"));
    m_phoneEdit->setFixedHeight(40);
    m_phoneEdit->setStyleSheet(palette::sheet(
        "QLineEdit { background: $field; color: $text; border: 1px solid $fieldBorder; "
        "border-radius: 8px; padding: 0 10px; font-size: 14px; } "
        "QLineEdit:focus { border-color: $accent; }"));
    layout->addWidget(m_phoneEdit);
    // The window's height is fixed, and this stretch takes what is left over, which keeps the
    // buttons at the bottom.
    layout->addStretch();

    auto *buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("memberCancel"));
    cancel->setFixedHeight(kButtonHeight);
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background: $field; color: $text; border: none; border-radius: 8px; "
        "padding: 0 20px; font-size: 14px; } QPushButton:hover { background: $walletCancelHover; "
        "}"));
    // Cancelling only closes the dialog; nothing is sent to the wallet, not even for an order
    // already under way.
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_confirmButton = new QPushButton(QStringLiteral("确认购买 ") + yuan(price));
    m_confirmButton->setObjectName(QStringLiteral("memberConfirm"));
    m_confirmButton->setFixedHeight(kButtonHeight);
    m_confirmButton->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 8px; "
        "font-size: 14px; font-weight: 600; } QPushButton:hover { background: $walletPayHover; } "
        "QPushButton:disabled { background: $walletPayDisabled; }"));
    connect(m_confirmButton, &QPushButton::clicked, this, &MemberPurchaseDialog::confirm);
    buttons->addWidget(cancel);
    // The stretch factor lets the confirm button fill the row beside the cancel button.
    buttons->addWidget(m_confirmButton, 1);
    layout->addLayout(buttons);
}

// Returns the card without a parent; the dialog's layout takes ownership when the constructor adds
// it.
QWidget *MemberPurchaseDialog::buildPriceCard(double listPrice, double price)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("memberPriceCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    // The selector names this one object, so the background and the rounded corners do not spread
    // to the labels inside the card.
    card->setStyleSheet(
        palette::sheet("QWidget#memberPriceCard { background: $field; border-radius: 10px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 14, 16, 14);
    row->addWidget(
        settingsui::plainLabel(QStringLiteral("价格"),
                               "color: $textSecondary; font-size: 14px; background: transparent;"));
    row->addStretch();
    // With 30 and 19.9 the row ends in a struck "¥30" followed by "¥19.9"; with 30 and 30 the list
    // price is left out. The comparison is exact, so the smallest difference between the two
    // doubles shows both.
    if (listPrice != price) {
        QLabel *list = settingsui::plainLabel(
            yuan(listPrice), "color: $textMuted; font-size: 13px; background: transparent;",
            QStringLiteral("memberListPrice"));
        QFont struck = list->font();
        struck.setStrikeOut(true);
        list->setFont(struck);
        row->addWidget(list);
    }
    row->addWidget(settingsui::plainLabel(yuan(price), kPriceSheet, QStringLiteral("memberPrice")));
    return card;
}

// Runs on each click of the confirm button. A refused number leaves the dialog as it was, ready
// for another try.
void MemberPurchaseDialog::confirm()
{
    // The trimmed text is both checked and ordered, so blanks around a pasted number neither fail
    // the check nor reach the wallet.
    const QString phone = m_phoneEdit->text().trimmed();
    if (const QString warning = walletrules::phoneWarning(phone); !warning.isEmpty()) {
        warn(warning);
        return;
    }
    // The button is locked before the order goes out, so a second click cannot create a second
    // order. onMemberOrderCreated() unlocks it first thing, whatever the answer.
    m_confirmButton->setEnabled(false);
    m_confirmButton->setText(QStringLiteral("提交中..."));
    // Connected before the order is sent, so an answer that comes during the call is not missed.
    // The handler uses the dialog's members, which is why the dialog is the context.
    connectOnce(m_wallet, &WalletApi::memberOrderCreated, this,
                [this](bool success, const QString &payInfo, const QString &msg) {
                    paymentflow::onMemberOrderCreated(m_seams, this, m_confirmButton, success,
                                                      payInfo, msg);
                });
    m_wallet->createMemberOrder(m_type, phone);
}

void MemberPurchaseDialog::warn(const QString &text)
{
    paymentflow::showBox(m_seams, this, QMessageBox::Warning, QStringLiteral("提示"), text);
}
