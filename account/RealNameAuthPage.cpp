/*
 * Shows a verified mark, or a form that runs an identity check through AccountApi. start() sends
 * the name and number, showCode() draws the returned link and sets the polling deadline, and both
 * the timer and the done button lead to query(), whose answers reach onResult(). The timer runs
 * only while the page is visible, so the show and hide events restart and stop it. A pass makes
 * the host reopen this item by its tag.
 */
#include "account/RealNameAuthPage.h"

#include "account/AccountStyle.h"
#include "account/QrCode.h"
#include "account/SettingsWidgets.h"
#include "core/AccountApi.h"
#include "core/Clock.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace {

const QString kTag = QStringLiteral("real_name_auth");
const QString kStartText = QStringLiteral("开始认证");

// One override shared by all pages; 0 or less leaves kPollIntervalMs in force.
int &pollIntervalSeam()
{
    static int ms = 0;
    return ms;
}

QPushButton *actionButton(const QString &text, const QString &objectName)
{
    auto *button = new QPushButton(text);
    button->setObjectName(objectName);
    button->setFixedHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; font-size: 15px; border: none; "
        "border-radius: 22px; }"
        "QPushButton:hover { background: $accentLight; }"
        "QPushButton:disabled { background: $switchOff; color: $sectionTitle; }"));
    return button;
}

QLineEdit *darkField(const QString &placeholder, const QString &objectName)
{
    QLineEdit *edit = settingsui::field(placeholder);
    edit->setObjectName(objectName);
    edit->setStyleSheet(palette::sheet(
        "QLineEdit { background: $pane; color: $text; font-size: 14px; border: 1px solid "
        "$separator; border-radius: 8px; padding: 0px 12px; }"
        "QLineEdit:focus { border: 1px solid $accent; }"));
    return edit;
}

} // namespace

RealNameAuthPage::RealNameAuthPage(AccountApi *account, const UserInfo &user, const ItemHost &host,
                                   QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_host(host)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("realNameAuthPage"));
    layout->addWidget(settingsui::heading(QStringLiteral("实名认证")));
    // The choice is made once. On the verified branch no timer, field or connection is made, so
    // those members stay null and later code must allow for that.
    if (user.approveStatus)
        buildVerified(layout);
    else
        buildForm(layout);
}

void RealNameAuthPage::setPollInterval(int ms)
{
    // showCode() reads the value when a code is shown; a timer already set keeps its interval
    // until then.
    pollIntervalSeam() = ms;
}

bool RealNameAuthPage::polling() const
{
    return m_pollTimer && m_pollTimer->isActive();
}

void RealNameAuthPage::buildVerified(QVBoxLayout *layout)
{
    auto *label = new QLabel(QStringLiteral("✓ 您已完成实名认证"));
    label->setObjectName(QStringLiteral("verifiedLabel"));
    label->setStyleSheet(palette::sheet(
        "color: $verified; font-size: 16px; font-weight: 600; background: transparent;"));
    layout->addWidget(label);
    layout->addStretch();
}

void RealNameAuthPage::buildForm(QVBoxLayout *layout)
{
    layout->addWidget(settingsui::note(
        QStringLiteral("请输入真实姓名与身份证号，获取认证二维码后使用手机支付宝扫码完成认证"), 13,
        "$sectionTitle"));
    m_nameEdit = darkField(QStringLiteral("真实姓名"), QStringLiteral("realNameEdit"));
    m_idEdit = darkField(QStringLiteral("身份证号"), QStringLiteral("idNumberEdit"));
    layout->addWidget(m_nameEdit);
    layout->addWidget(m_idEdit);

    m_codeLabel = new QLabel;
    m_codeLabel->setObjectName(QStringLiteral("authCodeLabel"));
    m_codeLabel->setFixedSize(kCodeSize, kCodeSize);
    m_codeLabel->setAlignment(Qt::AlignCenter);
    m_codeLabel->setStyleSheet(
        palette::sheet("QLabel { background: $qrPaper; border-radius: 8px; }"));
    m_codeLabel->hide();
    layout->addWidget(m_codeLabel, 0, Qt::AlignHCenter);
    m_scanHint = settingsui::note(
        QStringLiteral("请使用支付宝扫描上方二维码，完成后点击“我已完成”"), 13, "$sectionTitle");
    m_scanHint->setObjectName(QStringLiteral("scanHintLabel"));
    m_scanHint->setAlignment(Qt::AlignCenter);
    m_scanHint->hide();
    layout->addWidget(m_scanHint);
    layout->addStretch();

    m_startButton = actionButton(kStartText, QStringLiteral("startAuthButton"));
    m_doneButton = actionButton(QStringLiteral("我已完成"), QStringLiteral("authDoneButton"));
    m_doneButton->hide();
    layout->addWidget(m_startButton);
    layout->addWidget(m_doneButton);

    m_pollTimer = new QTimer(this);
    m_pollTimer->setObjectName(QStringLiteral("authPollTimer"));
    connect(m_pollTimer, &QTimer::timeout, this, &RealNameAuthPage::poll);
    // This connection lasts as long as the page, unlike the one-shot in start(), because each
    // query brings its own answer.
    connect(m_account, &AccountApi::alipayAuthResultReady, this,
            [this](bool passed, const QString &) { onResult(passed); });
    connect(m_startButton, &QPushButton::clicked, this, &RealNameAuthPage::start);
    connect(m_doneButton, &QPushButton::clicked, this, &RealNameAuthPage::query);
}

void RealNameAuthPage::start()
{
    // The trimmed copies travel with the request, so edits made while it is pending do not change
    // what later queries send.
    const QString name = m_nameEdit->text().trimmed();
    const QString idNo = m_idEdit->text().trimmed();
    if (name.isEmpty() || idNo.isEmpty()) {
        ToastManager::instance()->showToast(QStringLiteral("请填写姓名和身份证号"),
                                            ToastManager::Info, m_host.window);
        return;
    }
    // The button stays disabled until the answer, so a second click cannot start another check
    // meanwhile.
    m_startButton->setEnabled(false);
    m_startButton->setText(QStringLiteral("认证中..."));
    // The toasts and the reopen outlive the page; its widgets are reached only while it lives.
    const QPointer<RealNameAuthPage> page(this);
    const ItemHost host = m_host;
    // The window is the receiver, not the page, which is why the callback must test the page
    // pointer before touching widgets.
    connectOnce(m_account, &AccountApi::alipayAuthInited, host.window,
                [page, host, name, idNo](bool success, const QString &certifyId,
                                         const QString &authUrl, int certStatus,
                                         const QString &msg) {
                    if (page) {
                        page->m_startButton->setEnabled(true);
                        page->m_startButton->setText(kStartText);
                    }
                    if (!success) {
                        ToastManager::instance()->showToast(msg, ToastManager::Info, host.window);
                        return;
                    }
                    // This case comes before the page test below, so the toast and the reopen
                    // happen even if the page is gone. No code is needed then.
                    if (certStatus == 1) {
                        ToastManager::instance()->showToast(QStringLiteral("实名认证已完成"),
                                                            ToastManager::Success, host.window);
                        if (host.reopen)
                            host.reopen(kTag);
                        return;
                    }
                    if (!page)
                        return;
                    // Kept only once a check has really started, so the queries send the same name
                    // and number the certify id was issued for.
                    page->m_name = name;
                    page->m_idNo = idNo;
                    page->showCode(certifyId, authUrl);
                });
    m_account->initAlipayAuth(name, idNo);
}

void RealNameAuthPage::showCode(const QString &certifyId, const QString &authUrl)
{
    const QPixmap pixmap = makeQrCodePixmap(authUrl, kCodeSize);
    if (!pixmap.isNull()) {
        // The drawn code is often smaller than the label, since its modules are whole pixels. With
        // 57 modules the scale is 240 / 65 = 3, giving 195 pixels, which are stretched to 240.
        m_codeLabel->setPixmap(
            pixmap.scaled(kCodeSize, kCodeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    m_codeLabel->show();
    m_scanHint->show();
    m_startButton->hide();
    m_doneButton->show();
    m_certifyId = certifyId;
    // The deadline is fixed here once; hiding and showing the page again does not extend it.
    m_pollingEnds = clock::now().addMSecs(kPollingMs);
    const int seam = pollIntervalSeam();
    m_pollTimer->setInterval(seam > 0 ? seam : kPollIntervalMs);
    // Must come after the id, the deadline and the interval are set, as it tests the first two and
    // starts the timer with the third. If the page is hidden by now, showEvent() starts the timer
    // later.
    resumePolling();
}

void RealNameAuthPage::resumePolling()
{
    // Nothing starts on a verified page, before a check exists, while hidden or after the
    // deadline. The first query comes one full interval after the start, not at once.
    if (m_pollTimer && !m_certifyId.isEmpty() && isVisible() && clock::now() < m_pollingEnds)
        m_pollTimer->start();
}

void RealNameAuthPage::poll()
{
    // Only the timer ends here. The code stays on screen and the done button can still query, as
    // it does not look at the deadline.
    if (clock::now() >= m_pollingEnds) {
        m_pollTimer->stop();
        return;
    }
    query();
}

void RealNameAuthPage::query()
{
    // The answer comes back through the connection made in buildForm(). The done button is hidden
    // until showCode() has filled these three values.
    m_account->queryAlipayAuthResult(m_certifyId, m_name, m_idNo);
}

void RealNameAuthPage::onResult(bool passed)
{
    // The timer and the done button may both be answered with a pass: one rebuild.
    if (!passed || m_passed)
        return;
    // A negative answer has already returned above without a message, so polling goes on while the
    // user is still scanning.
    m_passed = true;
    m_pollTimer->stop();
    ToastManager::instance()->showToast(QStringLiteral("实名认证成功"), ToastManager::Success,
                                        m_host.window);
    if (m_host.reopen)
        m_host.reopen(kTag);
}

void RealNameAuthPage::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // The widget already counts as visible inside its show event, so the isVisible() test passes
    // here.
    resumePolling();
}

void RealNameAuthPage::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // The certify id and deadline are kept, so the same check can resume when the page is shown
    // again.
    if (m_pollTimer)
        m_pollTimer->stop();
}
