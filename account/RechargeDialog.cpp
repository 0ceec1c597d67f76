/*
 * Lets the user choose a coin pack, enter a phone number and start a payment. The built-in packs
 * are drawn at once and give way to the wallet's list if a usable one arrives; the balance is
 * fetched on its own. selectPack() stores the chosen pack's values, pay() checks them and the
 * phone before creating an order, and the order's pay info goes to paymentflow. A true result from
 * there closes the dialog.
 */
#include "account/RechargeDialog.h"

#include "account/AccountStyle.h"
#include "account/WalletApi.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <memory>

namespace {

constexpr int kWidth = 520;
constexpr int kHeight = 620;
// Three cards and two gaps of 10 take 3 * 148 + 20 = 464 pixels, which fits the 472 left between
// the dialog's side margins. Changing a width, the spacing or the cards per row needs this sum
// again.
constexpr int kCardWidth = 148;
constexpr int kCardHeight = 72;
constexpr int kCardsPerRow = 3;

const char kDialogSheet[] = "QDialog { background-color: $pane; border-radius: 16px; }";
const char kCardSheet[] = "background-color: $field; border-radius: 10px;";
const char kSelectedCardSheet[] = "background-color: $walletCardSelected; border-radius: 10px;";
const char kCardButtonSheet[] =
    "QPushButton { background: transparent; border: none; } "
    "QPushButton:hover { background: $walletCardHover; border-radius: 10px; }";
const char kBalanceSheet[] =
    "color: $walletGold; font-size: 14px; font-weight: 600; background: transparent;";
const char kBalanceFailedSheet[] =
    "color: $error; font-size: 14px; font-weight: 600; background: transparent;";
const char kSelectionSheet[] = "color: $textSecondary; font-size: 13px;";
const char kSelectedSheet[] = "color: $accent; font-size: 13px; font-weight: 500;";

QLabel *label(const QString &text, const char *sheet, QWidget *parent = nullptr)
{
    auto *result = new QLabel(text, parent);
    result->setStyleSheet(palette::sheet(sheet));
    return result;
}

} // namespace

RechargeDialog::RechargeDialog(WalletApi *wallet, const QString &phone, const PaymentSeams &seams,
                               QWidget *parent)
    : QDialog(parent)
    , m_wallet(wallet)
    , m_seams(seams)
    , m_packs(walletrules::builtInPacks())
{
    // The dialog deletes itself when closed, so it must be created with new and not be used after
    // accept() or reject().
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("金币充值"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(palette::sheet(kDialogSheet));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(14);
    layout->addWidget(
        label(QStringLiteral("金币充值"), "color: $text; font-size: 18px; font-weight: 600;"));
    layout->addWidget(buildBalanceRow());

    auto *cardArea = new QWidget(this);
    cardArea->setObjectName(QStringLiteral("rechargeCards"));
    cardArea->setStyleSheet(QStringLiteral("background: transparent;"));
    m_cardGrid = new QGridLayout(cardArea);
    m_cardGrid->setContentsMargins(0, 0, 0, 0);
    m_cardGrid->setSpacing(10);
    layout->addWidget(cardArea);

    m_selectionLabel = label(QStringLiteral("请选择充值档位"), kSelectionSheet);
    m_selectionLabel->setObjectName(QStringLiteral("rechargeSelection"));
    m_selectionLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_selectionLabel);
    // Needs both the grid and the selection label, because building the cards selects the first
    // pack and writes its text to the label.
    rebuildCards();

    layout->addWidget(buildPhoneRow(phone));
    layout->addStretch();
    layout->addLayout(buildButtonRow());

    // The requests go out last, since their answers write to the labels and cards made above.
    requestBalance();
    requestPacks();
}

QWidget *RechargeDialog::buildBalanceRow()
{
    auto *row = new QWidget(this);
    row->setObjectName(QStringLiteral("rechargeBalanceRow"));
    row->setFixedHeight(36);
    row->setStyleSheet(palette::sheet("background-color: $walletBalanceRow; border-radius: 8px;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(12, 0, 12, 0);
    layout->addWidget(label(QStringLiteral("💰"), "font-size: 14px; background: transparent;"));
    layout->addWidget(label(QStringLiteral("当前金币："),
                            "color: $textSecondary; font-size: 13px; background: transparent;"));
    // The dots stand until the balance arrives or fails.
    m_balanceLabel = label(QStringLiteral("..."), kBalanceSheet);
    m_balanceLabel->setObjectName(QStringLiteral("rechargeBalance"));
    layout->addWidget(m_balanceLabel);
    layout->addStretch();
    return row;
}

QWidget *RechargeDialog::buildPhoneRow(const QString &phone)
{
    auto *row = new QWidget(this);
    row->setFixedHeight(44);
    row->setStyleSheet(QStringLiteral("background: transparent;"));
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    QLabel *caption = label(QStringLiteral("手机号"), "color: $textSecondary; font-size: 13px;");
    caption->setFixedWidth(52);
    layout->addWidget(caption);
    m_phoneEdit = new QLineEdit(phone, row);
    m_phoneEdit->setObjectName(QStringLiteral("rechargePhone"));
    m_phoneEdit->setPlaceholderText(QStringLiteral("请输入手机号"));
    m_phoneEdit->setStyleSheet(palette::sheet(
        "QLineEdit { background-color: $field; border: none; border-radius: 8px; "
        "padding: 8px 12px; color: $text; font-size: 14px; } QLineEdit:focus { border: none; }"));
    layout->addWidget(m_phoneEdit);
    return row;
}

QLayout *RechargeDialog::buildButtonRow()
{
    auto *row = new QHBoxLayout;
    row->setSpacing(12);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    cancel->setObjectName(QStringLiteral("rechargeCancel"));
    cancel->setFixedHeight(42);
    cancel->setCursor(Qt::PointingHandCursor);
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $field; color: $textSecondary; border: none; "
        "border-radius: 10px; padding: 0 20px; font-size: 14px; } "
        "QPushButton:hover { background-color: $walletCancelHover; }"));
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    m_payButton = new QPushButton(QStringLiteral("立即支付"), this);
    m_payButton->setObjectName(QStringLiteral("rechargePay"));
    m_payButton->setFixedHeight(42);
    m_payButton->setCursor(Qt::PointingHandCursor);
    m_payButton->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $accent; color: $onAccent; border: none; "
        "border-radius: 10px; font-size: 14px; font-weight: 600; } "
        "QPushButton:hover { background-color: $walletPayHover; } "
        "QPushButton:disabled { background-color: $walletPayDisabled; color: $textMuted; }"));
    connect(m_payButton, &QPushButton::clicked, this, &RechargeDialog::pay);
    row->addWidget(cancel, 0);
    // The stretch factors give the spare width to the pay button, while cancel keeps its natural
    // width.
    row->addWidget(m_payButton, 2);
    return row;
}

void RechargeDialog::requestBalance()
{
    // Whichever answer comes first drops the other one's connection.
    auto failed = std::make_shared<QMetaObject::Connection>();
    // Each callback needs the other's handle, but the second connection does not exist yet. The
    // shared pointer is captured now and filled just below, while the failure callback can simply
    // copy this handle. Without the disconnects, the callback left over would still be waiting and
    // could react to a later balance answer.
    const QMetaObject::Connection loaded = connectOnce(
        m_wallet, &WalletApi::walletBalanceLoaded, this, [this, failed](int coins, int) {
            disconnect(*failed);
            m_balanceLabel->setText(QString::number(coins));
        });
    *failed = connectOnce(m_wallet, &WalletApi::walletBalanceFailed, this,
                          [this, loaded](const QString &) {
                              disconnect(loaded);
                              m_balanceLabel->setText(QStringLiteral("获取失败"));
                              m_balanceLabel->setStyleSheet(palette::sheet(kBalanceFailedSheet));
                          });
    // Sent only after both connections exist, so that even an immediate answer is caught.
    m_wallet->fetchBalance();
}

void RechargeDialog::requestPacks()
{
    connectOnce(m_wallet, &WalletApi::coinConfigsLoaded, this,
                [this](bool success, const QJsonArray &packs, const QString &) {
                    onPacksLoaded(success, packs);
                });
    m_wallet->fetchCoinConfigs();
}

void RechargeDialog::onPacksLoaded(bool success, const QJsonArray &packs)
{
    // Without a usable list the built-in packs stay on offer.
    if (!success || packs.isEmpty())
        return;
    // The whole list is replaced, and a choice the user had already made goes with it: rebuilding
    // selects the first new pack.
    m_packs = walletrules::packsOf(packs);
    rebuildCards();
}

QWidget *RechargeDialog::buildCard(const walletrules::CoinPack &pack, int index)
{
    // Made without a parent; the grid gives it one when rebuildCards() adds it.
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("rechargeCard"));
    card->setFixedSize(kCardWidth, kCardHeight);
    card->setStyleSheet(palette::sheet(kCardSheet));
    card->setCursor(Qt::PointingHandCursor);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(10, 8, 10, 8);
    layout->setSpacing(4);
    const auto centred = [layout](QLabel *text) {
        text->setAlignment(Qt::AlignCenter);
        layout->addWidget(text);
    };
    centred(label(QString::number(pack.coins),
                  "color: $walletGold; font-size: 18px; font-weight: 700; background: transparent;"));
    centred(label(QStringLiteral("金币"),
                  "color: $textSecondary; font-size: 11px; background: transparent;"));
    centred(label(QStringLiteral("¥%1").arg(pack.price),
                  "color: $text; font-size: 13px; font-weight: 500; background: transparent;"));
    // A transparent button covers the whole card and takes the clicks. It is placed by hand,
    // outside the layout, and created after the labels so that it lies above them.
    auto *button = new QPushButton(card);
    button->setGeometry(0, 0, kCardWidth, kCardHeight);
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(kCardButtonSheet));
    // The index stays right because the cards are rebuilt whenever m_packs is replaced.
    connect(button, &QPushButton::clicked, this, [this, index] { selectPack(index); });
    return card;
}

void RechargeDialog::rebuildCards()
{
    // Taking item 0 moves the rest down, so the loop runs until the grid is empty and takeAt()
    // gives null.
    while (QLayoutItem *item = m_cardGrid->takeAt(0)) {
        if (QWidget *widget = item->widget()) {
            // deleteLater() acts only once control is back in the event loop; hiding the old card
            // now keeps it from showing among the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt() hands over the layout item, and deleting it does not delete the widget it held.
        delete item;
    }
    // The old pointers must go before selectPack() runs below, as it restyles every card in this
    // list.
    m_cards.clear();
    // The back end sells a handful of packs: a card each, three a row.
    for (int i = 0; i < m_packs.size(); ++i) {
        QWidget *card = buildCard(m_packs.at(i), i);
        m_cards.append(card);
        // Card 4, counted from 0, lands in row 4 / 3 = 1, column 4 % 3 = 1.
        m_cardGrid->addWidget(card, i / kCardsPerRow, i % kCardsPerRow);
    }
    if (!m_packs.isEmpty())
        selectPack(0);
}

void RechargeDialog::selectPack(int index)
{
    if (index < 0 || index >= m_packs.size())
        return;
    // The values are copied into members, so the label and pay() do not need to look the pack up
    // again.
    const walletrules::CoinPack &pack = m_packs.at(index);
    m_selectedPrice = pack.price;
    m_selectedCoins = pack.coins;
    m_selectedType = pack.type;
    // All cards are restyled, which also clears the mark from the one chosen before. m_cards and
    // m_packs share the same order, so one index serves both.
    for (int i = 0; i < m_cards.size(); ++i)
        m_cards.at(i)->setStyleSheet(palette::sheet(i == index ? kSelectedCardSheet : kCardSheet));
    updateSelectionLabel();
}

void RechargeDialog::updateSelectionLabel()
{
    // Text and colour are set together from the stored price, so the label cannot show a choice in
    // the unselected style.
    m_selectionLabel->setText(walletrules::selectionText(m_selectedPrice, m_selectedCoins));
    m_selectionLabel->setStyleSheet(palette::sheet(
        walletrules::hasSelection(m_selectedPrice) ? kSelectedSheet : kSelectionSheet));
}

void RechargeDialog::pay()
{
    const QString phone = m_phoneEdit->text().trimmed();
    // An empty warning means the number is accepted; otherwise the text is shown and no order is
    // made.
    if (const QString warning = walletrules::phoneWarning(phone); !warning.isEmpty()) {
        warn(warning);
        return;
    }
    // Guards the case where no pack is selected, or the chosen one has no positive price or no
    // type to order by.
    if (m_selectedPrice <= 0 || m_selectedType.isEmpty()) {
        warn(QStringLiteral("请选择充值档位"));
        return;
    }
    // Disabled before the request goes out, so a double click cannot create two orders.
    m_payButton->setEnabled(false);
    m_payButton->setText(QStringLiteral("提交中..."));
    connectOnce(m_wallet, &WalletApi::rechargeOrderCreated, this,
                [this](bool success, const QString &payInfo, const QString &msg) {
                    onRechargeOrderCreated(success, payInfo, msg);
                });
    // Only the pack's type and the phone are sent; the price and coins held here serve the label
    // and the check above.
    m_wallet->createRechargeOrder(m_selectedType, phone);
}

void RechargeDialog::onRechargeOrderCreated(bool success, const QString &payInfo,
                                            const QString &msg)
{
    // The button is restored before the outcome is examined, so the user can try again after a
    // refused order or a payment that did not open.
    m_payButton->setEnabled(true);
    m_payButton->setText(QStringLiteral("立即支付"));
    if (!success) {
        paymentflow::showBox(m_seams, this, QMessageBox::Warning, QStringLiteral("支付失败"),
                             servertext::shown(msg));
        return;
    }
    // False leaves the dialog open with the selection and phone intact. True closes it, and the
    // close also deletes it, so nothing may touch members after accept().
    if (paymentflow::payInBrowser(m_seams, this, payInfo))
        accept();
}

void RechargeDialog::warn(const QString &text)
{
    // The message box goes through the same seams as the payment, so whoever supplies them covers
    // both.
    paymentflow::showBox(m_seams, this, QMessageBox::Warning, QStringLiteral("提示"), text);
}
