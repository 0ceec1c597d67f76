/*
 * Runs the sign-in window: a frameless dialog whose stacked pages cover sign-in, registration,
 * setting a password and completing the profile. A click or Enter leads to onLoginClicked, which
 * checks the input and hands it to the session; the answer comes back as a signal to
 * onLoginSuccess or onLoginFailed. Success stores or forgets the remembered account, then the
 * user's flags decide between another page and closing with accept. Pages are built when first
 * shown, so a page's fields may be touched only after showPage has run for it. loginInFlight ties
 * the request to done(), which refuses to close the window while an answer is due.
 */
#include "core/LoginDialog.h"

#include "core/AccountApi.h"
#include "core/AppText.h"
#include "core/FileChooser.h"
#include "core/GuiThread.h"
#include "core/KeyStore.h"
#include "core/LoginWidgets.h"
#include "core/Palette.h"
#include "core/Paths.h"
#include "core/ServerText.h"
#include "core/Session.h"

#include <BuildConfig.h>

#include <QCheckBox>
#include <QCloseEvent>
#include <QDebug>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFont>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

using namespace loginui;

namespace {

// One set of replacements shared by all dialogs, made on first use. An empty function in it means
// the real message box, file picker, child dialog or browser is used.
LoginDialogSeams &seams()
{
    static LoginDialogSeams current;
    return current;
}

// How long the greeting stays on screen between a finished sign-in and the dialog's accept.
constexpr int kAcceptDelayMs = 500;

// The $names are palette placeholders, not Qt style syntax. The close button, check box and tab
// strings go through palette::sheet before a widget gets them; set directly, they would not parse
// as colours.
const char *const kCloseButtonStyle =
    "QPushButton { background: transparent; color: $textSecondary; border: none; border-radius: "
    "6px;"
    " font-size: 15px; }"
    "QPushButton:hover { background-color: $closeHover; color: $onAccent; }"
    "QPushButton:pressed { background-color: $closePressed; }";
const char *const kAgreementBoxStyle =
    "QCheckBox { color: $textSecondary; font-size: 12px; }"
    "QCheckBox::indicator { width: 16px; height: 16px; border: 1px solid $textMuted;"
    " border-radius: $radiusSmall; background: transparent; }"
    "QCheckBox::indicator:checked { background-color: $accent; border-color: $accent; }";
const char *const kRememberBoxStyle =
    "QCheckBox { color: $textSecondary; font-size: 13px; }"
    "QCheckBox::indicator { width: 15px; height: 15px; border: 1px solid $textMuted;"
    " border-radius: $radiusSmall; background: transparent; }"
    "QCheckBox::indicator:checked { background-color: $accent; border-color: $accent; }";
const char *const kAgreementLinkStyle =
    "color: $accent; border: none; font-size: 12px; background: transparent; padding: 0;";
const char *const kSelectedTabStyle =
    "QPushButton { background: transparent; border: none; border-bottom: 2px solid $accent;"
    " color: $text; font-size: 15px; padding-bottom: 6px; }";
// Keeps the same 2px bottom border as the selected tab, only transparent, so the tab text does not
// jump when the selection changes.
const char *const kPlainTabStyle =
    "QPushButton { background: transparent; border: none; border-bottom: 2px solid transparent;"
    " color: $textMuted; font-size: 15px; font-weight: normal; padding-bottom: 6px; }";

using apptext::boolText;

// sender() is null when the caller was not reached through a signal, for example from a key press,
// and the log then says "none".
QString senderClass(const QObject *sender)
{
    return sender ? QString::fromLatin1(sender->metaObject()->className()) : QStringLiteral("none");
}

} // namespace

// The order matters: setupUI creates the fields that loadRememberedLogin fills, and connects the
// services before a sign-in can start.
LoginDialog::LoginDialog(const LoginServices &services, QWidget *parent)
    : QDialog(parent)
    , services(services)
{
    setWindowTitle(QStringLiteral("登录 - Nuvarin"));
    // Without a window frame there is no system title bar, so buildTitleBar supplies the close
    // button and the mouse handlers below move the window.
    setWindowFlags(Qt::Dialog | Qt::FramelessWindowHint);
    setFixedSize(420, 650);
    setStyleSheet(palette::sheet("QDialog { background-color: $content; }"));
    // Built before the window is mapped: its first frame shows the sign-in page.
    setupUI();
    loadRememberedLogin();
}

LoginDialog::~LoginDialog() = default;

// Replaces the whole set at once, so passing a default-made one brings the real dialogs back. The
// set is looked up at each use, so a dialog that is already open follows the change too.
void LoginDialog::setSeams(const LoginDialogSeams &newSeams)
{
    seams() = newSeams;
}

QString LoginDialog::rememberFilePath()
{
    return paths::loginSettingsFile();
}

// Connecting the services comes last, when the sign-in page's widgets that their slots write to
// exist.
void LoginDialog::setupUI()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());

    auto *content = new QWidget(this);
    auto *contentLayout = new QVBoxLayout(content);
    contentLayout->setContentsMargins(40, 8, 40, 20);
    contentLayout->setSpacing(8);
    // A plain label drawn as the first-level heading: a rich-text label lays its document out, and
    // so loads the fonts, as soon as it is made.
    auto *heading = new QLabel(QStringLiteral("Nuvarin"), content);
    heading->setObjectName(QStringLiteral("heading"));
    QFont headingFont = heading->font();
    // A font sized in pixels reports -1 points, so doubling the point size would give an invalid
    // font. A 9pt font becomes 18pt here, while a 12px one takes the other branch and becomes
    // 24px.
    if (headingFont.pointSizeF() > 0)
        headingFont.setPointSizeF(headingFont.pointSizeF() * 2);
    else
        headingFont.setPixelSize(headingFont.pixelSize() * 2);
    headingFont.setBold(true);
    heading->setFont(headingFont);
    heading->setStyleSheet(palette::sheet("color: $text;"));
    heading->setAlignment(Qt::AlignCenter);
    contentLayout->addWidget(heading);
    auto *welcome = new QLabel(QStringLiteral("欢迎使用Nuvarin"), content);
    welcome->setAlignment(Qt::AlignCenter);
    welcome->setStyleSheet(palette::sheet("color: $textSecondary;"));
    contentLayout->addWidget(welcome);
    contentLayout->addSpacing(8);

    // The empty host widgets go in by ascending Page value, so a page's value is also its index in
    // the stack. showPage relies on that both to find the host and to switch to it; a new page has
    // to keep the two in step.
    pageStack = new QStackedWidget(content);
    pageStack->setObjectName(QStringLiteral("pageStack"));
    // Only the sign-in page is built now: most starts never show the others.
    for (int page = SignInPage; page <= ProfilePage; ++page)
        pageStack->addWidget(new QWidget(this));
    showPage(SignInPage);
    contentLayout->addWidget(pageStack, 1);
    // The row sits below the stack, not inside a page, so changing pages leaves it visible.
    // routeAfterLogin hides it for the pages that follow a sign-in.
    contentLayout->addWidget(buildAgreementRow());
    layout->addWidget(content, 1);
    connectService();
}

// Fills the page's host on the first visit only; pageBuilt then keeps later visits from adding a
// second set of widgets, and what was typed on the page survives leaving it. Building comes before
// the switch, so an empty host is not shown.
void LoginDialog::showPage(Page page)
{
    if (!pageBuilt[page]) {
        // A switch, not a table of member pointers: in the sanitized build GCC 12's bounds check
        // read a garbage index for the table and stopped every sign-in.
        QWidget *host = pageStack->widget(page);
        switch (page) {
        case SignInPage:
            buildLoginPage(host);
            break;
        case RegisterPage:
            buildRegisterPage(host);
            break;
        case SetPasswordPage:
            buildSetPasswordPage(host);
            break;
        case ProfilePage:
            buildProfilePage(host);
            break;
        }
        pageBuilt[page] = true;
    }
    pageStack->setCurrentIndex(page);
}

// The bar is a direct child of the dialog, so its geometry is in dialog coordinates;
// mousePressEvent compares the pointer with it without mapping.
QWidget *LoginDialog::buildTitleBar()
{
    titleBar = new QWidget(this);
    titleBar->setFixedHeight(36);
    titleBar->setStyleSheet(palette::sheet("background-color: $content;"));
    auto *layout = new QHBoxLayout(titleBar);
    layout->setContentsMargins(12, 0, 8, 0);
    layout->setSpacing(0);
    layout->addStretch();
    auto *closeButton = new QPushButton(QStringLiteral("✕"), titleBar);
    closeButton->setObjectName(QStringLiteral("closeButton"));
    closeButton->setFixedSize(28, 28);
    closeButton->setCursor(Qt::PointingHandCursor);
    // Push buttons in a QDialog are auto-default, and a focused auto-default button takes Enter as
    // a click, which here would close the window.
    closeButton->setAutoDefault(false);
    closeButton->setStyleSheet(palette::sheet(kCloseButtonStyle));
    // reject() ends in done(), so during a running sign-in this click is logged and the window
    // stays open.
    connect(closeButton, &QPushButton::clicked, this, [this] {
        qDebug().noquote() << "[LoginDialog] 右上角关闭按钮被点击";
        reject();
    });
    layout->addWidget(closeButton);
    return titleBar;
}

QWidget *LoginDialog::buildAgreementRow()
{
    agreementRow = new QWidget(this);
    auto *layout = new QHBoxLayout(agreementRow);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    agreementBox = new QCheckBox(QStringLiteral("我已阅读并同意"), agreementRow);
    agreementBox->setObjectName(QStringLiteral("agreementBox"));
    agreementBox->setStyleSheet(palette::sheet(kAgreementBoxStyle));
    layout->addWidget(agreementBox);
    // The slot keeps its own copy of the path, since the parameter is gone by the time of a click.
    // The path is appended to the host as it is and therefore needs its leading slash. Whether a
    // replacement opens the address is decided at the click, not here.
    const auto addLink = [this, layout](const QString &text, const QString &path) {
        QPushButton *link = makeLink(agreementRow, text, kAgreementLinkStyle);
        connect(link, &QPushButton::clicked, this, [path] {
            const QUrl url(buildconfig::webHost() + path);
            if (seams().openUrl)
                seams().openUrl(url);
            else
                QDesktopServices::openUrl(url);
        });
        layout->addWidget(link);
    };
    addLink(QStringLiteral("《服务协议》"), QStringLiteral("/agreement_object.html"));
    auto *andLabel = new QLabel(QStringLiteral("和"), agreementRow);
    andLabel->setStyleSheet(palette::sheet("color: $textSecondary; font-size: 12px;"));
    layout->addWidget(andLabel);
    addLink(QStringLiteral("《隐私政策》"), QStringLiteral("/agreement_save.html"));
    layout->addStretch();
    return agreementRow;
}

// Builds the password row and the code row side by side in the layout, with one of them hidden at
// a time, so switching the mode shows and hides widgets and creates nothing.
void LoginDialog::buildLoginPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);

    auto *tabs = new QWidget(page);
    auto *tabLayout = new QHBoxLayout(tabs);
    tabLayout->setContentsMargins(0, 0, 0, 0);
    tabLayout->setSpacing(28);
    phoneTab = new QPushButton(QStringLiteral("手机号登录"), tabs);
    phoneTab->setObjectName(QStringLiteral("phoneTab"));
    emailTab = new QPushButton(QStringLiteral("邮箱登录"), tabs);
    emailTab->setObjectName(QStringLiteral("emailTab"));
    for (QPushButton *tab : {phoneTab, emailTab}) {
        tab->setCursor(Qt::PointingHandCursor);
        tabLayout->addWidget(tab);
    }
    tabLayout->addStretch();
    layout->addWidget(tabs);

    accountLabel = new QLabel(QStringLiteral("手机号"), page);
    accountLabel->setObjectName(QStringLiteral("accountLabel"));
    accountLabel->setStyleSheet(palette::sheet(kFieldLabelStyle));
    layout->addWidget(accountLabel);
    accountEdit = makeLineEdit(page, QStringLiteral("请输入手机号/Nuvarin号"));
    accountEdit->setObjectName(QStringLiteral("accountEdit"));
    layout->addWidget(accountEdit);
    passwordEdit = makeLineEdit(page, QStringLiteral("请输入密码"), true);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordRow = makePasswordRow(page, passwordEdit);
    layout->addWidget(passwordRow);

    codeRow = new QWidget(page);
    auto *codeLayout = new QHBoxLayout(codeRow);
    codeLayout->setContentsMargins(0, 0, 0, 0);
    codeLayout->setSpacing(8);
    codeEdit = makeLineEdit(codeRow, QStringLiteral("请输入验证码"));
    codeEdit->setObjectName(QStringLiteral("codeEdit"));
    codeLayout->addWidget(codeEdit, 1);
    sendCodeButton =
        makeButton(codeRow, QStringLiteral("获取验证码"), kSmallButtonStyle, kButtonHeight);
    sendCodeButton->setObjectName(QStringLiteral("sendCodeButton"));
    sendCodeButton->setMinimumWidth(100);
    codeLayout->addWidget(sendCodeButton);
    // applyLoginMode is not called while the page is built, so the code row is hidden by hand.
    // This has to agree with the value passwordMode starts with: a visible password row means
    // password mode.
    codeRow->hide();
    layout->addWidget(codeRow);

    auto *options = new QHBoxLayout;
    options->setContentsMargins(0, 0, 0, 0);
    modeSwitch = makeLink(page, QStringLiteral("验证码登录"));
    modeSwitch->setObjectName(QStringLiteral("modeSwitch"));
    options->addWidget(modeSwitch);
    options->addSpacing(16);
    rememberBox = new QCheckBox(QStringLiteral("记住密码"), page);
    rememberBox->setObjectName(QStringLiteral("rememberBox"));
    rememberBox->setCursor(Qt::PointingHandCursor);
    rememberBox->setStyleSheet(palette::sheet(kRememberBoxStyle));
    options->addWidget(rememberBox);
    options->addStretch();
    QPushButton *forgotLink = makeLink(page, QStringLiteral("忘记密码"));
    forgotLink->setObjectName(QStringLiteral("forgotLink"));
    options->addWidget(forgotLink);
    // The row of options was made without a parent; adding it here gives it to the page's layout,
    // which then owns it.
    layout->addLayout(options);

    layout->addSpacing(4);
    loginButton = makeButton(page, QStringLiteral("登 录"), kPrimaryButtonStyle, kButtonHeight);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    layout->addWidget(loginButton);
    statusLabel = makeStatusLine(page);
    statusLabel->setObjectName(QStringLiteral("statusLabel"));
    layout->addWidget(statusLabel);
    layout->addStretch();
    QPushButton *registerLink = makeLink(page, QStringLiteral("没有账号？点击注册"));
    registerLink->setObjectName(QStringLiteral("registerLink"));
    layout->addWidget(registerLink);

    connect(registerLink, &QPushButton::clicked, this, &LoginDialog::switchToRegister);
    connect(loginButton, &QPushButton::clicked, this, &LoginDialog::onLoginClicked);
    // Enter in the password or code field takes the same road as the button, with the same checks.
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginDialog::onLoginClicked);
    connect(codeEdit, &QLineEdit::returnPressed, this, &LoginDialog::onLoginClicked);
    connect(sendCodeButton, &QPushButton::clicked, this, &LoginDialog::onSendLoginCodeClicked);
    connect(modeSwitch, &QPushButton::clicked, this, [this] {
        passwordMode = !passwordMode;
        applyLoginMode();
    });
    connect(phoneTab, &QPushButton::clicked, this, [this] {
        loginType = 0;
        applyLoginType();
    });
    connect(emailTab, &QPushButton::clicked, this, [this] {
        loginType = 1;
        applyLoginType();
    });
    connect(forgotLink, &QPushButton::clicked, this, &LoginDialog::showResetPasswordDialog);
    // Has to stay after the tabs, the account field and the status line are made, because it
    // writes to all of them.
    applyLoginType();
}

// Runs once, from setupUI; a second run would connect the slots again and handle each answer
// twice. The dialog is the receiver, so Qt drops these signal connections when it is destroyed.
void LoginDialog::connectService()
{
    Session *session = services.session;
    AccountApi *account = services.account;
    connect(session, &Session::loginSuccess, this, &LoginDialog::onLoginSuccess);
    // Optional: when the hook is set, it gets a callback that runs the same slot as the session's
    // loginSuccess.
    if (services.onImSignIn)
        services.onImSignIn(this, [this] { onLoginSuccess(); });
    connect(session, &Session::loginFailed, this, &LoginDialog::onLoginFailed);
    connect(account, &AccountApi::verifyCodeSent, this, &LoginDialog::onVerifyCodeSent);
    connect(account, &AccountApi::registerResult, this, &LoginDialog::onRegisterResult);
    connect(account, &AccountApi::loginPasswordSet, this, &LoginDialog::onLoginPasswordSet);
    connect(account, &AccountApi::profileImproved, this, &LoginDialog::onProfileImproved);
    connect(account, &AccountApi::fileUploaded, this, &LoginDialog::onFileUploaded);
}

// Type 1 is email, and any other value is treated as phone, including an odd one read from the
// settings file. The typed account is kept, while the status line is cleared because its message
// may concern the other type.
void LoginDialog::applyLoginType()
{
    const bool email = loginType == 1;
    emailTab->setStyleSheet(palette::sheet(email ? kSelectedTabStyle : kPlainTabStyle));
    phoneTab->setStyleSheet(palette::sheet(email ? kPlainTabStyle : kSelectedTabStyle));
    emphasise(emailTab, email);
    emphasise(phoneTab, !email);
    accountLabel->setText(email ? QStringLiteral("邮箱") : QStringLiteral("手机号"));
    accountEdit->setPlaceholderText(email ? QStringLiteral("请输入邮箱")
                                          : QStringLiteral("请输入手机号/Nuvarin号"));
    statusLabel->clear();
}

// The hidden row keeps its text; onLoginClicked reads the field that belongs to the current mode,
// so a password typed earlier is not sent as a code.
void LoginDialog::applyLoginMode()
{
    passwordRow->setVisible(passwordMode);
    codeRow->setVisible(!passwordMode);
    modeSwitch->setText(passwordMode ? QStringLiteral("验证码登录") : QStringLiteral("密码登录"));
    statusLabel->clear();
}

void LoginDialog::onLoginClicked()
{
    // A disabled button marks a request under way. Enter reaches this slot without passing through
    // the button, so without this check it could send a second request.
    if (!loginButton->isEnabled())
        return;
    if (!ensureAgreementAccepted())
        return;
    const QString account = accountEdit->text().trimmed();
    // An empty account passes this test so that the check below can ask for the missing input. On
    // the email tab "ann" is reported as a malformed address, while an empty field gets the
    // message asking for the account. Other types are not checked for format, as the field also
    // takes a Nuvarin number.
    if (loginType == 1 && !account.isEmpty() && !isValidEmail(account)) {
        showStatus(statusLabel, QStringLiteral("邮箱格式不正确"), Status::Error);
        return;
    }
    // The password is taken exactly as typed, because spaces may belong to it; a code loses the
    // spaces around it.
    const QString credential = passwordMode ? passwordEdit->text() : codeEdit->text().trimmed();
    if (account.isEmpty() || credential.isEmpty()) {
        showStatus(statusLabel,
                   passwordMode ? QStringLiteral("请输入账号和密码")
                                : QStringLiteral("请输入账号和验证码"),
                   Status::Error);
        return;
    }
    loginButton->setEnabled(false);
    loginButton->setText(QStringLiteral("登录中..."));
    showStatus(statusLabel, QStringLiteral("正在连接服务器..."), Status::Working);
    qDebug().noquote() << (passwordMode ? "[LoginDialog] 发起密码登录 - account:"
                                        : "[LoginDialog] 发起验证码登录 - account:")
                       << account;
    // Set before the request goes out: if the session answered at once, setting it afterwards
    // would leave it true, and done() would keep refusing to close the window.
    loginInFlight = true;
    if (passwordMode)
        services.session->login(account, credential);
    else
        services.session->loginByCode(account, credential);
}

// A Yes also ticks the box, so the next attempt does not ask again. Any other answer stops the
// sign-in before anything is sent or the button is disabled.
bool LoginDialog::ensureAgreementAccepted()
{
    if (agreementBox->isChecked())
        return true;
    const QMessageBox::StandardButton answer =
        askQuestion(QStringLiteral("用户协议与隐私政策"),
                    QStringLiteral("请点击\"是\"以表示您已阅读并同意服务协议和隐私政策"));
    if (answer != QMessageBox::Yes)
        return false;
    agreementBox->setChecked(true);
    return true;
}

// Blocks in the box's own event loop until the user answers. Yes and Cancel are the choices, so
// Escape or closing the box comes back as Cancel.
QMessageBox::StandardButton LoginDialog::askQuestion(const QString &title, const QString &text)
{
    if (seams().askQuestion)
        return seams().askQuestion(this, title, text);
    QMessageBox box(QMessageBox::Question, title, text, QMessageBox::Yes | QMessageBox::Cancel,
                    this);
    // It inherits the dialog's dark background; without light text the question is unreadable.
    box.setStyleSheet(palette::sheet("QLabel { color: $text; }"));
    return QMessageBox::StandardButton(box.exec());
}

// The dialog remains the caller's; the return value is its result code, which is 0 when it was
// rejected.
int LoginDialog::runChildDialog(QDialog &dialog)
{
    return seams().runChildDialog ? seams().runChildDialog(dialog) : dialog.exec();
}

// An empty string means the user cancelled the picker.
QString LoginDialog::chooseFile(const QString &caption, const QString &filter)
{
    if (seams().chooseFile)
        return seams().chooseFile(this, caption, filter);
    return QFileDialog::getOpenFileName(this, caption, filechooser::startDir(), filter);
}

void LoginDialog::onSendLoginCodeClicked()
{
    const QString account = accountEdit->text().trimmed();
    if (account.isEmpty()) {
        showStatus(statusLabel,
                   loginType == 1 ? QStringLiteral("请输入邮箱")
                                  : QStringLiteral("请输入手机号/Nuvarin号"),
                   Status::Error);
        return;
    }
    if (loginType == 1 && !isValidEmail(account)) {
        showStatus(statusLabel, QStringLiteral("邮箱格式不正确"), Status::Error);
        return;
    }
    // Marks the next verifyCodeSent as meant for this page. It has to be set before the request,
    // or an immediate answer would be ignored and the button would stay disabled.
    loginCodeRequested = true;
    sendCodeButton->setEnabled(false);
    services.account->sendLoginCode(account);
}

// Takes an answer only while this page waits for one, then clears the mark so a later answer
// cannot restart the countdown. A failure enables the button at once for another try; after a
// success it stays disabled and is handed to the countdown.
void LoginDialog::onVerifyCodeSent(bool success, const QString &msg)
{
    if (!loginCodeRequested)
        return;
    loginCodeRequested = false;
    if (!success) {
        sendCodeButton->setEnabled(true);
        showStatus(statusLabel, msg, Status::Error);
        return;
    }
    showStatus(statusLabel, QStringLiteral("验证码已发送"), Status::Success);
    startCodeCountdown(this, sendCodeButton, &loginCountdown, QStringLiteral("获取验证码"));
}

void LoginDialog::onLoginSuccess()
{
    qDebug().noquote() << "[LoginDialog] 登录成功";
    // Cleared before the routing, since the password and profile pages may follow and done() would
    // not let the user close them while it is set.
    loginInFlight = false;
    // Reads the sign-in fields as they stand now, so the account and password saved are those in
    // the form once the sign-in has succeeded.
    saveRememberedLogin();
    const UserInfo user = services.session->user();
    showStatus(statusLabel, QStringLiteral("欢迎回来，%1").arg(user.nickname), Status::Success);
    loginButton->setEnabled(true);
    loginButton->setText(QStringLiteral("登 录"));
    routeAfterLogin();
}

// Puts the button back for another try. The typed account and password are left alone, and the
// reason is shown as it came.
void LoginDialog::onLoginFailed(const QString &reason)
{
    qDebug().noquote() << "[LoginDialog] 登录失败 - reason:" << servertext::logged(reason);
    loginInFlight = false;
    loginButton->setEnabled(true);
    loginButton->setText(QStringLiteral("登 录"));
    showStatus(statusLabel, reason, Status::Error);
}

// A missing password comes first: a user with hasPwd false goes to the password page even if
// userInfoComplete is true. With a password set, a complete profile closes the dialog and an
// incomplete one opens the profile page.
void LoginDialog::routeAfterLogin()
{
    const UserInfo user = services.session->user();
    qDebug().noquote() << "[LoginDialog] 启动路由 - hasPwd:" << boolText(user.hasPwd)
                       << "userInfoComplete:" << boolText(user.userInfoComplete);
    if (!user.hasPwd) {
        agreementRow->hide();
        showPage(SetPasswordPage);
        setWindowTitle(QStringLiteral("设置密码 - Nuvarin"));
    } else if (user.userInfoComplete) {
        finishLogin();
    } else {
        agreementRow->hide();
        // Must come before nicknameEdit is used, because a page has no fields until showPage has
        // built it.
        showPage(ProfilePage);
        setWindowTitle(QStringLiteral("完善资料 - Nuvarin"));
        // Offers the account's nickname as a start without overwriting one the user has already
        // typed.
        if (nicknameEdit->text().isEmpty())
            nicknameEdit->setText(user.nickname);
    }
}

void LoginDialog::finishLogin()
{
    // The service asked for the friend list when it signed in.
    if (services.fetchConversations)
        services.fetchConversations();
    // The dialog is the timer's context, so nothing runs if it is destroyed within the delay.
    // accept() gives a result of 1, which the check in done() lets through.
    QTimer::singleShot(kAcceptDelayMs, this, &QDialog::accept);
}

// Brings back the account and its type from the settings file, then asks the key store for the
// password. A missing file or key reads as not remembered, and a blank account ends the work
// before the form is touched.
void LoginDialog::loadRememberedLogin()
{
    QSettings settings(rememberFilePath(), QSettings::IniFormat);
    if (!settings.value(QStringLiteral("remember")).toBool())
        return;
    const QString account = settings.value(QStringLiteral("account")).toString();
    if (account.trimmed().isEmpty())
        return;
    accountEdit->setText(account);
    loginType = settings.value(QStringLiteral("type"), 0).toInt();
    applyLoginType();
    // saveRememberedLogin remembers password sign-ins only, so the form returns in that mode
    // whatever it showed before.
    passwordMode = true;
    applyLoginMode();
    rememberBox->setChecked(true);
    // Looked up by the trimmed account, the same key saveRememberedLogin writes under. A password
    // already in the field when the secret arrives is kept.
    KeyStore::current().read(
        account.trimmed(),
        guiCallback<bool, QString>(this, [](LoginDialog *self, bool found, const QString &secret) {
            if (found && self->passwordEdit->text().isEmpty())
                self->passwordEdit->setText(secret);
        }));
}

// Keeps the settings file and the key store in step: an account that is no longer remembered loses
// its stored password too.
void LoginDialog::saveRememberedLogin()
{
    QSettings settings(rememberFilePath(), QSettings::IniFormat);
    // Read before the new account replaces it, as it is the sole pointer to the old key store
    // entry.
    const QString previous = settings.value(QStringLiteral("account")).toString().trimmed();
    const QString account = accountEdit->text().trimmed();
    // The password lives in the key store, never in this file.
    settings.remove(QStringLiteral("password"));
    // Signing in by code counts as not remembering even with the box ticked, since there may be no
    // valid password to store; the other branch then forgets the earlier account as well.
    if (rememberBox->isChecked() && passwordMode && !account.isEmpty()) {
        settings.setValue(QStringLiteral("remember"), true);
        settings.setValue(QStringLiteral("account"), account);
        settings.setValue(QStringLiteral("type"), loginType);
        // Going from account A to B removes A's password and then writes B's. When the account is
        // unchanged, the removal is skipped and the entry is simply written again.
        if (!previous.isEmpty() && previous != account)
            KeyStore::current().remove(previous);
        KeyStore::current().write(account, passwordEdit->text());
    } else {
        settings.setValue(QStringLiteral("remember"), false);
        settings.remove(QStringLiteral("account"));
        if (!previous.isEmpty())
            KeyStore::current().remove(previous);
    }
    settings.sync();
}

void LoginDialog::mousePressEvent(QMouseEvent *event)
{
    // A drag starts with the left button inside the top 36 pixels. The offset from the window's
    // corner is kept: a press at (500, 300) with the window at (480, 290) gives (20, 10), and
    // moving the pointer to (600, 400) puts the window at (580, 390).
    if (event->button() == Qt::LeftButton && titleBar &&
        titleBar->geometry().contains(event->position().toPoint())) {
        dragging = true;
        dragOffset = event->globalPosition().toPoint() - frameGeometry().topLeft();
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

void LoginDialog::mouseMoveEvent(QMouseEvent *event)
{
    // The held button is checked as well as the flag, so if a release never arrived the window
    // does not follow a pointer with no button down.
    if (dragging && (event->buttons() & Qt::LeftButton)) {
        move(event->globalPosition().toPoint() - dragOffset);
        event->accept();
        return;
    }
    QWidget::mouseMoveEvent(event);
}

void LoginDialog::mouseReleaseEvent(QMouseEvent *event)
{
    dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void LoginDialog::keyPressEvent(QKeyEvent *event)
{
    QWidget *focus = focusWidget();
    qDebug().noquote() << "[LoginDialog] keyPressEvent - key:" << event->key() << "focusWidget:"
                       << (focus ? QString::fromLatin1(focus->metaObject()->className())
                                 : QStringLiteral("none"));
    // Enter goes to the sign-in handler rather than to QDialog, which would press its default
    // button. Other keys are passed on, so Escape still rejects the dialog and meets the check in
    // done().
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && loginButton) {
        onLoginClicked();
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

// QDialog answers a close request by calling reject(), so closing from the window system passes
// through done() like the other ways out. If the dialog is still visible afterwards, Qt ignores
// the event.
void LoginDialog::closeEvent(QCloseEvent *event)
{
    qDebug().noquote() << "[LoginDialog] closeEvent - spontaneous:"
                       << boolText(event->spontaneous());
    QDialog::closeEvent(event);
}

// The common end of accept(), reject(), Escape and a close request, which is why the refusal to
// close lives here and not in each of them.
void LoginDialog::done(int result)
{
    qDebug().noquote() << "[LoginDialog] done - result:" << result
                       << "sender:" << senderClass(sender());
    // A result of 0 is a rejection. It is dropped while a sign-in is running and works again once
    // onLoginSuccess or onLoginFailed has cleared the flag.
    if (result == 0 && loginInFlight) {
        qDebug().noquote() << "[LoginDialog] 登录请求进行中，忽略关闭操作";
        return;
    }
    QDialog::done(result);
}
