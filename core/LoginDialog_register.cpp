/*
 * Runs registration: the page itself, and the modal captcha dialog that stands before the code
 * request. onSendVerifyCodeClicked opens that dialog, fetches a picture and sends the typed answer
 * with the picture's id and the account. A success starts the countdown on the page behind and
 * closes the dialog, while a refusal loads a new picture. onRegisterClicked then sends account and
 * code, and onRegisterResult shows the outcome.
 */
#include "core/LoginDialog.h"

#include "core/AccountApi.h"
#include "core/LoginWidgets.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QStackedWidget>
#include <QTextDocument>
#include <QVBoxLayout>

#include <memory>

// The registration page and the image-captcha dialog through which its code is requested.

using namespace loginui;

namespace {

// Passed with each captcha fetch here, the first one, the refresh and the one after a refusal, so
// that they all ask for the same kind of picture.
const QString kRegisterBiz = QStringLiteral("REGISTER");

// Plain pointers to the widgets, copied by value into the signal handlers. The struct owns nothing
// and its copies are of use only while the dialog lives.
struct CaptchaDialog
{
    QDialog *dialog = nullptr;
    QLabel *image = nullptr;
    QPushButton *refresh = nullptr;
    QLineEdit *answer = nullptr;
    QPushButton *confirm = nullptr;
};

// Only lays out the widgets; onSendVerifyCodeClicked connects them and starts the first fetch.
CaptchaDialog buildCaptchaDialog(QWidget *parent)
{
    CaptchaDialog ui;
    const ChildDialog child = makeChildDialog(
        parent, QStringLiteral("captchaDialog"), QStringLiteral("图形验证码"), QSize(320, 260),
        palette::sheet("QDialog { background-color: $pane; } QLabel { color: $text; }"),
        QMargins(24, 20, 24, 20));
    ui.dialog = child.dialog;
    QVBoxLayout *layout = child.layout;
    auto *heading = new QLabel(QStringLiteral("请输入图中验证码"), ui.dialog);
    heading->setAlignment(Qt::AlignCenter);
    heading->setStyleSheet(QStringLiteral("font-size: 15px; font-weight: 600;"));
    layout->addWidget(heading);
    auto *row = new QHBoxLayout;
    ui.image = new QLabel(QStringLiteral("加载中..."), ui.dialog);
    ui.image->setObjectName(QStringLiteral("captchaImage"));
    // The fixed size keeps the layout still when text gives way to the picture, and it is the box
    // the picture is later scaled into.
    ui.image->setFixedSize(180, 64);
    ui.image->setAlignment(Qt::AlignCenter);
    ui.image->setStyleSheet(palette::sheet(
        "background-color: $field; border-radius: $radiusSmall; color: $textMuted;"));
    row->addWidget(ui.image);
    ui.refresh = makeButton(ui.dialog, QStringLiteral("刷新"), kSmallButtonStyle, 32);
    row->addWidget(ui.refresh);
    layout->addLayout(row);
    ui.answer = makeLineEdit(ui.dialog, QStringLiteral("请输入图中验证码"));
    layout->addWidget(ui.answer);
    ui.confirm = makeButton(ui.dialog, QStringLiteral("确 认"), kPrimaryButtonStyle, 40);
    layout->addWidget(ui.confirm);
    return ui;
}

// The back end sends the picture as Base64, sometimes as a data URL and with line breaks.
QPixmap decodeCaptcha(const QString &image)
{
    QString text = image;
    text.remove(QLatin1Char('\n')).remove(QLatin1Char('\r')).remove(QLatin1Char(' '));
    // A comma is no Base64 character, so the first one ends a data URL header:
    // "data:image/png;base64,iVBO" leaves "iVBO". Without a comma the whole text is decoded.
    const int comma = text.indexOf(QLatin1Char(','));
    if (comma >= 0)
        text = text.mid(comma + 1);
    QPixmap pixmap;
    // Bytes that are no picture leave the pixmap null, and the caller tests for that.
    pixmap.loadFromData(QByteArray::fromBase64(text.toLatin1()));
    return pixmap;
}

} // namespace

// Builds the page and connects its controls. registerButton is null until this has run, which is
// how onRegisterResult knows whether there is a page to update.
void LoginDialog::buildRegisterPage(QWidget *page)
{
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    // Adds a caption at the current end of the layout, so it has to be called just before its
    // field is added.
    const auto addLabel = [page, layout](const QString &text) {
        auto *label = new QLabel(text, page);
        label->setStyleSheet(palette::sheet(kFieldLabelStyle));
        layout->addWidget(label);
    };
    addLabel(QStringLiteral("手机号/邮箱"));
    regAccountEdit = makeLineEdit(page, QStringLiteral("请输入手机号/邮箱"));
    regAccountEdit->setObjectName(QStringLiteral("regAccountEdit"));
    layout->addWidget(regAccountEdit);
    addLabel(QStringLiteral("验证码"));
    auto *codeRowLayout = new QHBoxLayout;
    codeRowLayout->setSpacing(8);
    regCodeEdit = makeLineEdit(page, QStringLiteral("请输入验证码"));
    regCodeEdit->setObjectName(QStringLiteral("regCodeEdit"));
    codeRowLayout->addWidget(regCodeEdit, 1);
    regSendCodeButton =
        makeButton(page, QStringLiteral("发送验证码"), kSmallButtonStyle, kButtonHeight);
    regSendCodeButton->setObjectName(QStringLiteral("regSendCodeButton"));
    regSendCodeButton->setMinimumWidth(110);
    codeRowLayout->addWidget(regSendCodeButton);
    layout->addLayout(codeRowLayout);
    layout->addSpacing(4);
    registerButton = makeButton(page, QStringLiteral("注 册"), kPrimaryButtonStyle, kButtonHeight);
    registerButton->setObjectName(QStringLiteral("registerButton"));
    layout->addWidget(registerButton);
    regStatusLabel = makeStatusLine(page);
    regStatusLabel->setObjectName(QStringLiteral("regStatusLabel"));
    layout->addWidget(regStatusLabel);
    layout->addStretch();
    QPushButton *loginLink = makeLink(page, QStringLiteral("已有账号？点击登录"));
    loginLink->setObjectName(QStringLiteral("loginLink"));
    layout->addWidget(loginLink);

    connect(loginLink, &QPushButton::clicked, this, &LoginDialog::switchToLogin);
    connect(regSendCodeButton, &QPushButton::clicked, this, &LoginDialog::onSendVerifyCodeClicked);
    connect(registerButton, &QPushButton::clicked, this, &LoginDialog::onRegisterClicked);
    // Enter in the code field does the same as the register button.
    connect(regCodeEdit, &QLineEdit::returnPressed, this, &LoginDialog::onRegisterClicked);
}

void LoginDialog::switchToRegister()
{
    // Comes first because the page is built when first shown.
    showPage(RegisterPage);
    agreementRow->show();
    setWindowTitle(QStringLiteral("注册 - Nuvarin"));
}

void LoginDialog::switchToLogin()
{
    showPage(SignInPage);
    agreementRow->show();
    setWindowTitle(QStringLiteral("登录 - Nuvarin"));
}

void LoginDialog::onRegisterClicked()
{
    // Asked before the fields are checked, so a refusal ends the attempt with nothing sent.
    if (!ensureAgreementAccepted())
        return;
    const QString account = regAccountEdit->text().trimmed();
    const QString code = regCodeEdit->text().trimmed();
    if (account.isEmpty() || code.isEmpty()) {
        showStatus(regStatusLabel, QStringLiteral("请输入手机号和验证码"), Status::Error);
        return;
    }
    // Locked until onRegisterResult restores the button and its text.
    registerButton->setEnabled(false);
    registerButton->setText(QStringLiteral("注册中..."));
    showStatus(regStatusLabel, QStringLiteral("正在注册..."), Status::Working);
    services.account->registerAccount(account, code);
}

// Ends the attempt begun in onRegisterClicked. A success only changes the status line; this method
// itself switches no page.
void LoginDialog::onRegisterResult(bool success, const QString &msg)
{
    if (!registerButton)
        return; // not from this dialog's page
    registerButton->setEnabled(true);
    registerButton->setText(QStringLiteral("注 册"));
    if (success)
        showStatus(regStatusLabel, QStringLiteral("注册成功，正在进入..."), Status::Success);
    else
        showStatus(regStatusLabel, msg, Status::Error);
}

void LoginDialog::onSendVerifyCodeClicked()
{
    // The account is read once, before the captcha opens, and that value is sent with the answer.
    const QString account = regAccountEdit->text().trimmed();
    if (account.isEmpty()) {
        showStatus(regStatusLabel, QStringLiteral("请输入手机号/邮箱"), Status::Error);
        return;
    }
    const CaptchaDialog ui = buildCaptchaDialog(this);
    // Each handler holds its own copy of what it captures. The shared pointer lets the load
    // handler store an id that the confirm handler then reads.
    auto captchaId = std::make_shared<QString>();
    AccountApi *service = services.account;

    // The dialog is the context object of these connections, so Qt drops them when it is destroyed
    // and a late answer can't reach deleted widgets.
    connect(
        service, &AccountApi::imageCaptchaLoaded, ui.dialog,
        [ui, captchaId](bool success, const QString &image, const QString &id, const QString &msg) {
            if (!success) {
                ui.image->setText(QStringLiteral("加载失败\n点击重试"));
                // A tool tip renders anything that looks like markup: such text goes escaped.
                const QString tip = servertext::shown(msg);
                ui.image->setToolTip(Qt::mightBeRichText(tip) ? Qt::convertFromPlainText(tip)
                                                              : tip);
                return;
            }
            *captchaId = id;
            const QPixmap pixmap = decodeCaptcha(image);
            if (pixmap.isNull()) {
                ui.image->setText(QStringLiteral("图片解析失败"));
                return;
            }
            // Fits the picture into the 180x64 label without distortion: 120x40 grows by 1.5 to
            // 180x60, as the width reaches its limit first.
            ui.image->setPixmap(
                pixmap.scaled(ui.image->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
        });
    connect(service, &AccountApi::registerCodeSent, ui.dialog,
            [this, ui, service](bool success, const QString &msg) {
                ui.confirm->setEnabled(true);
                ui.confirm->setText(QStringLiteral("确 认"));
                if (success) {
                    ToastManager::instance()->showToast(msg, ToastManager::Success, this);
                    showStatus(regStatusLabel, QStringLiteral("验证码已发送"), Status::Success);
                    // The countdown gets the login dialog, the page's button and a member counter,
                    // nothing of the captcha dialog, because it has to go on after that one
                    // closes.
                    startCodeCountdown(this, regSendCodeButton, &regCountdown,
                                       QStringLiteral("发送验证码"));
                    ui.dialog->accept();
                    return;
                }
                ToastManager::instance()->showToast(msg, ToastManager::Error, ui.dialog);
                // The old answer doesn't fit the next picture, whose arrival also replaces the
                // stored id.
                ui.answer->clear();
                service->fetchImageCaptcha(kRegisterBiz);
            });
    connect(ui.refresh, &QPushButton::clicked, ui.dialog, [ui, service] {
        // Setting a text removes the old picture from the label, so it can't be answered while the
        // next one loads.
        ui.image->setText(QStringLiteral("加载中..."));
        service->fetchImageCaptcha(kRegisterBiz);
    });
    connect(ui.confirm, &QPushButton::clicked, ui.dialog, [ui, captchaId, account, service] {
        const QString answer = ui.answer->text().trimmed();
        // The id is empty until a first picture has arrived, and an answer means nothing without
        // it.
        if (answer.isEmpty() || captchaId->isEmpty())
            return;
        // Locked until registerCodeSent arrives, whichever way it turns out.
        ui.confirm->setEnabled(false);
        ui.confirm->setText(QStringLiteral("验证中..."));
        service->sendRegisterCode(account, answer, *captchaId);
    });

    // Fetched after the handlers are connected, so no answer is missed, and before the modal run,
    // which returns only when the dialog has ended.
    service->fetchImageCaptcha(kRegisterBiz);
    runChildDialog(*ui.dialog);
}
