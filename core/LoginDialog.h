#pragma once

#include <QDialog>
#include <QMessageBox>
#include <QPoint>
#include <QString>
#include <QUrl>

#include <array>
#include <functional>

class AccountApi;
class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QWidget;
class Session;

// What tests answer in place of a person: the agreement question, the file chooser, the browser
// and the modal run of the child dialogs. Empty members use the real thing.
struct LoginDialogSeams
{
    std::function<QMessageBox::StandardButton(QWidget *parent, const QString &title,
                                              const QString &text)>
        askQuestion;
    std::function<QString(QWidget *parent, const QString &caption, const QString &filter)>
        chooseFile;
    std::function<bool(const QUrl &url)> openUrl;
    std::function<int(QDialog &dialog)> runChildDialog;
};

// The feature services the dialog calls and hears. The IM side lies above this folder: its own
// sign-in and the conversation list come as hooks.
struct LoginServices
{
    Session *session = nullptr;
    AccountApi *account = nullptr;
    // Connects `slot` to the IM link's sign-in (it signs in again after a lost connection) for as
    // long as `context` lives; empty: only the back end's sign-in is heard.
    std::function<void(QObject *context, std::function<void()> slot)> onImSignIn;
    // Asks for the conversation list as the dialog hands over to the window.
    std::function<void()> fetchConversations;
};

// The first window: sign-in by password or code, registration, the first password, the profile
// and password reset. Start-up runs it modally and opens the main window once it is accepted.
class LoginDialog : public QDialog
{
    Q_OBJECT

public:
    explicit LoginDialog(const LoginServices &services, QWidget *parent = nullptr);
    ~LoginDialog() override;

    static void setSeams(const LoginDialogSeams &seams);
    static QString rememberFilePath();

    enum Page { SignInPage = 0, RegisterPage = 1, SetPasswordPage = 2, ProfilePage = 3 };
    // Shows that page; a page other than the sign-in page is built when first shown.
    void showPage(Page page);

public slots:
    void onLoginClicked();
    void onLoginSuccess();
    void onLoginFailed(const QString &reason);
    void onSendLoginCodeClicked();
    void onSendVerifyCodeClicked();
    void onRegisterClicked();
    void onVerifyCodeSent(bool success, const QString &msg);
    void onRegisterResult(bool success, const QString &msg);
    void switchToRegister();
    void switchToLogin();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

public:
    void done(int result) override;

private:
    void setupUI();
    QWidget *buildTitleBar();
    QWidget *buildAgreementRow();
    void buildLoginPage(QWidget *page);
    void buildRegisterPage(QWidget *page);
    void buildSetPasswordPage(QWidget *page);
    void buildProfilePage(QWidget *page);
    void connectService();
    void applyLoginType();
    void applyLoginMode();
    bool ensureAgreementAccepted();
    void routeAfterLogin();
    void finishLogin();
    void loadRememberedLogin();
    void saveRememberedLogin();
    void showResetPasswordDialog();
    void onSetPasswordClicked();
    void onLoginPasswordSet(bool success, const QString &msg);
    void onChooseAvatarClicked();
    void onFileUploaded(bool success, const QString &url, const QString &msg);
    void onProfileClicked();
    void onProfileImproved(bool success, const QString &msg);
    void applyGenderStyles();
    QMessageBox::StandardButton askQuestion(const QString &title, const QString &text);
    int runChildDialog(QDialog &dialog);
    QString chooseFile(const QString &caption, const QString &filter);
    static QString defaultAvatarUrl(int gender);

    const LoginServices services;
    QStackedWidget *pageStack = nullptr;
    std::array<bool, 4> pageBuilt{};
    QPushButton *phoneTab = nullptr;
    QPushButton *emailTab = nullptr;
    int loginType = 0;
    QLabel *accountLabel = nullptr;
    QLineEdit *accountEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QLineEdit *codeEdit = nullptr;
    QWidget *passwordRow = nullptr;
    QWidget *codeRow = nullptr;
    QPushButton *sendCodeButton = nullptr;
    QPushButton *modeSwitch = nullptr;
    QPushButton *loginButton = nullptr;
    QLabel *statusLabel = nullptr;
    bool passwordMode = true;
    bool loginInFlight = false;
    int loginCountdown = 0;
    bool loginCodeRequested = false;
    QCheckBox *rememberBox = nullptr;

    QLineEdit *regAccountEdit = nullptr;
    QLineEdit *regCodeEdit = nullptr;
    QPushButton *regSendCodeButton = nullptr;
    QPushButton *registerButton = nullptr;
    QLabel *regStatusLabel = nullptr;
    int regCountdown = 0;
    QLineEdit *newPasswordEdit = nullptr;
    QLineEdit *confirmPasswordEdit = nullptr;
    QPushButton *setPasswordButton = nullptr;
    QLabel *setPasswordStatus = nullptr;
    QLabel *avatarLabel = nullptr;
    QLineEdit *nicknameEdit = nullptr;
    QPushButton *maleButton = nullptr;
    QPushButton *femaleButton = nullptr;
    QPushButton *profileButton = nullptr;
    QLabel *profileStatus = nullptr;
    int gender = -1;
    QString uploadedAvatarUrl;
    bool avatarUploadPending = false;

    QWidget *agreementRow = nullptr;
    QCheckBox *agreementBox = nullptr;
    QWidget *titleBar = nullptr;
    QPoint dragOffset;
    bool dragging = false;
};
