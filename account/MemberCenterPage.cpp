/*
 * Shows the user's name, the coin and diamond balances and a row leading to the bills. The
 * constructor builds everything from the user record it is given, with "..." in place of the
 * balances; loadBalance has to be called to fetch them. Its answer is written into the two value
 * labels kept as members. Recharging and opening the bills are only requested by signal.
 */
#include "account/MemberCenterPage.h"

#include "account/AccountStyle.h"
#include "account/SettingsRules.h"
#include "account/SettingsWidgets.h"
#include "account/WalletApi.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include <memory>

namespace {

// Twice the badge's corner radius of 24px, which makes it a circle.
constexpr int kBadgeSize = 48;

const char kCoinValueSheet[] =
    "color: $walletGold; font-size: 22px; font-weight: 700; background: transparent;";
const char kDiamondValueSheet[] =
    "color: $memberDiamond; font-size: 22px; font-weight: 700; background: transparent;";
const char kFailedValueSheet[] =
    "color: $error; font-size: 14px; font-weight: 600; background: transparent;";

// A rounded card of one colour with its row layout.
QWidget *card(const QString &name, int height, const char *colour, int radius, QHBoxLayout **row)
{
    // The object name does double duty as the selector in the style sheet, so it must be a valid
    // style sheet id, and the colour stays on the card instead of spreading to its labels.
    auto *widget = new QWidget;
    widget->setObjectName(name);
    widget->setAttribute(Qt::WA_StyledBackground);
    widget->setFixedHeight(height);
    // The first arg() fills %1 and %2 together, the second puts the radius into %3: memberBillsRow
    // with radius 12 becomes "QWidget#memberBillsRow { background: ...; border-radius: 12px; }".
    // This string doesn't go through palette::sheet, so the colour must be one Qt can read as it
    // is, not a $ token.
    widget->setStyleSheet(QStringLiteral("QWidget#%1 { background: %2; border-radius: %3px; }")
                              .arg(name, QLatin1String(colour))
                              .arg(radius));
    *row = new QHBoxLayout(widget);
    (*row)->setContentsMargins(16, 0, 16, 0);
    return widget;
}

// A flat button laid over its parent, keeping its parent's size.
class OverlayButton : public QPushButton
{
public:
    // The parent must not be null. The button isn't put into the parent's layout, so it stays at
    // the top left corner and learns of size changes only by filtering the parent's events.
    explicit OverlayButton(QWidget *parent)
        : QPushButton(parent)
    {
        parent->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // The parent's size is already the new one when its resize event arrives. The event is
        // then passed on, because the parent's own layout needs it to place the labels.
        if (watched == parentWidget() && event->type() == QEvent::Resize)
            resize(parentWidget()->size());
        return QPushButton::eventFilter(watched, event);
    }
};

} // namespace

// The user record is read only while the page is built, so a later change of name doesn't show on
// an open page.
MemberCenterPage::MemberCenterPage(WalletApi *wallet, const UserInfo &user, QWidget *parent)
    : QWidget(parent)
    , m_wallet(wallet)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("memberCenterPage"));
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(settingsui::headerBar(QStringLiteral("会员中心"), false));
    // scrollColumn gives back the layout inside the scroll area through this pointer; the cards go
    // there, while the header stays outside and doesn't scroll.
    QVBoxLayout *column = nullptr;
    layout->addWidget(settingsui::scrollColumn(16, &column));
    column->setContentsMargins(20, 20, 20, 20);
    column->addWidget(buildUserCard(user));
    column->addWidget(buildCoinCard());
    column->addWidget(buildDiamondCard());
    column->addWidget(buildBillsRow());
    column->addStretch();
}

// The badge shows the nickname's letter only; no avatar picture is loaded on this page.
QWidget *MemberCenterPage::buildUserCard(const UserInfo &user)
{
    QHBoxLayout *row = nullptr;
    QWidget *widget = card(QStringLiteral("memberUserCard"), 80, palette::kPane, 12, &row);
    row->setSpacing(12);
    QLabel *badge =
        settingsui::plainLabel(settingsrules::cardLetter(user.nickname),
                               "background: $accent; color: $onAccent; font-size: 20px; "
                               "font-weight: 600; border-radius: 24px;",
                               QStringLiteral("memberBadge"));
    badge->setFixedSize(kBadgeSize, kBadgeSize);
    badge->setAlignment(Qt::AlignCenter);
    row->addWidget(badge);
    auto *names = new QVBoxLayout;
    names->setSpacing(4);
    names->addStretch();
    names->addWidget(settingsui::plainLabel(settingsrules::cardName(user.nickname),
                                            "color: $text; font-size: 15px; font-weight: 600; "
                                            "background: transparent;",
                                            QStringLiteral("memberName")));
    names->addWidget(
        settingsui::plainLabel(QStringLiteral("欢迎来到会员中心"),
                               "color: $textSecondary; font-size: 12px; background: transparent;"));
    names->addStretch();
    row->addLayout(names, 1);
    return widget;
}

QWidget *MemberCenterPage::buildCoinCard()
{
    QHBoxLayout *row = nullptr;
    QWidget *widget =
        card(QStringLiteral("memberCoinCard"), 70, palette::kWalletBalanceRow, 12, &row);
    row->addWidget(
        settingsui::plainLabel(QStringLiteral("我的金币"),
                               "color: $textSecondary; font-size: 14px; background: transparent;"));
    row->addWidget(
        settingsui::plainLabel(QStringLiteral("💰"), "font-size: 18px; background: transparent;"));
    // The dots stand until loadBalance gets an answer, and a failed answer replaces them as well.
    m_coinValue = settingsui::plainLabel(QStringLiteral("..."), kCoinValueSheet,
                                         QStringLiteral("memberCoins"));
    row->addWidget(m_coinValue);
    row->addStretch();
    auto *recharge = new QPushButton(QStringLiteral("充值"));
    recharge->setObjectName(QStringLiteral("memberRecharge"));
    recharge->setFixedSize(64, 32);
    recharge->setCursor(Qt::PointingHandCursor);
    recharge->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 16px; "
        "font-size: 13px; } QPushButton:hover { background: $accentHover; }"));
    // A signal connected to a signal: the click is passed on and this page opens no dialog itself.
    connect(recharge, &QPushButton::clicked, this, &MemberCenterPage::rechargeRequested);
    row->addWidget(recharge);
    return widget;
}

// Built like the coin card but without a button, as this page offers no action for diamonds.
QWidget *MemberCenterPage::buildDiamondCard()
{
    QHBoxLayout *row = nullptr;
    QWidget *widget =
        card(QStringLiteral("memberDiamondCard"), 70, palette::kMemberDiamondCard, 12, &row);
    row->addWidget(
        settingsui::plainLabel(QStringLiteral("我的钻石"),
                               "color: $textSecondary; font-size: 14px; background: transparent;"));
    row->addWidget(
        settingsui::plainLabel(QStringLiteral("💎"), "font-size: 18px; background: transparent;"));
    m_diamondValue = settingsui::plainLabel(QStringLiteral("..."), kDiamondValueSheet,
                                            QStringLiteral("memberDiamonds"));
    row->addWidget(m_diamondValue);
    row->addStretch();
    return widget;
}

// The overlay button is created after the labels. Later children lie above earlier ones in Qt, so
// it gets the clicks anywhere on the row, and its transparent background lets the texts show
// through.
QWidget *MemberCenterPage::buildBillsRow()
{
    QHBoxLayout *row = nullptr;
    QWidget *widget = card(QStringLiteral("memberBillsRow"), 56, palette::kPane, 12, &row);
    widget->setCursor(Qt::PointingHandCursor);
    row->addWidget(
        settingsui::plainLabel(QStringLiteral("账单"),
                               "color: $text; font-size: 14px; background: transparent;"),
        1);
    row->addWidget(settingsui::plainLabel(
        QStringLiteral("›"), "color: $textMuted; font-size: 18px; background: transparent;"));
    // A flat button over the whole row takes the click.
    auto *over = new OverlayButton(widget);
    over->setObjectName(QStringLiteral("memberBillsButton"));
    over->setFlat(true);
    over->setCursor(Qt::PointingHandCursor);
    over->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; border: none; border-radius: 12px; } "
        "QPushButton:hover { background: $rowHover; }"));
    connect(over, &QPushButton::clicked, this, &MemberCenterPage::billsRequested);
    return widget;
}

void MemberCenterPage::loadBalance()
{
    // Whichever answer comes first drops the other one's connection.
    auto failed = std::make_shared<QMetaObject::Connection>();
    // The success handler is made before the failure connection exists, so it can't capture that
    // by value. It holds a shared slot instead, filled by the next statement. The failure handler
    // comes second and can simply copy the finished connection.
    const QMetaObject::Connection loaded = connectOnce(
        m_wallet, &WalletApi::walletBalanceLoaded, this, [this, failed](int coins, int diamonds) {
            // Without this the failure handler would stay connected after a success, and a later
            // failed fetch would run it in addition to its own.
            disconnect(*failed);
            // Plain digits without grouping: 12500 coins show as "12500".
            m_coinValue->setText(QString::number(coins));
            m_diamondValue->setText(QString::number(diamonds));
        });
    *failed = connectOnce(m_wallet, &WalletApi::walletBalanceFailed, this,
                          [this, loaded](const QString &) {
                              disconnect(loaded);
                              // One request covers both balances, so both labels show the failure
                              // text. The message sent with the signal isn't displayed.
                              for (QLabel *value : {m_coinValue, m_diamondValue}) {
                                  value->setText(QStringLiteral("获取失败"));
                                  value->setStyleSheet(palette::sheet(kFailedValueSheet));
                              }
                          });
    // Sent last, with both handlers in place, so that an answer can't arrive before anyone
    // listens, even if it is emitted during this call.
    m_wallet->fetchBalance();
}
