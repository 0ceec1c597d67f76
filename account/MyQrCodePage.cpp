/*
 * Shows the user's link as a QR code on a card and writes it to a file on request. The link is
 * worked out once, at construction, and both buildCard() and save() draw from it, so the saved
 * picture carries the same link as the screen. Choosing the file is left to the host; the result
 * is reported as a toast on the host's window.
 */
#include "account/MyQrCodePage.h"

#include "account/AccountStyle.h"
#include "account/QrCode.h"
#include "account/QrRules.h"
#include "account/SettingsRules.h"
#include "account/SettingsWidgets.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The card's margins of 24 on each side leave 252 for its contents, enough for the code's 240. The
// save button has the same width, so their edges line up.
constexpr int kCardWidth = 300;

} // namespace

MyQrCodePage::MyQrCodePage(const UserInfo &user, const ItemHost &host, QWidget *parent)
    : QWidget(parent)
    , m_host(host)
    , m_link(qrrules::userLink(user.userId, user.accid))
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("myQrCodePage"));
    layout->addWidget(settingsui::heading(QStringLiteral("我的二维码")));
    layout->addStretch();
    // buildCard() reads m_link, which the initialiser list has already set.
    layout->addWidget(buildCard(user), 0, Qt::AlignHCenter);
    layout->addSpacing(16);

    auto *saveButton = settingsui::accentButton(QStringLiteral("保存二维码到本地"));
    saveButton->setObjectName(QStringLiteral("saveQrCodeButton"));
    saveButton->setFixedSize(kCardWidth, 44);
    layout->addWidget(saveButton, 0, Qt::AlignHCenter);
    layout->addStretch();
    connect(saveButton, &QPushButton::clicked, this, &MyQrCodePage::save);
}

QWidget *MyQrCodePage::buildCard(const UserInfo &user)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("qrCodeCard"));
    card->setAttribute(Qt::WA_StyledBackground);
    card->setFixedWidth(kCardWidth);
    card->setStyleSheet(
        palette::sheet("QWidget#qrCodeCard { background: $pane; border-radius: 16px; }"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(24, 24, 24, 24);
    column->setSpacing(16);
    column->setAlignment(Qt::AlignCenter);

    QLabel *name = settingsui::centred(
        settingsrules::cardName(user.nickname),
        "color: $onAccent; font-size: 18px; font-weight: 700; background: transparent;");
    name->setObjectName(QStringLiteral("qrNameLabel"));
    // A nickname is the user's own text, so tags in it are shown as letters and not as formatting.
    name->setTextFormat(Qt::PlainText);
    column->addWidget(name);

    auto *code = new QLabel;
    code->setObjectName(QStringLiteral("qrCodeLabel"));
    code->setFixedSize(kCodeSize, kCodeSize);
    code->setAlignment(Qt::AlignCenter);
    code->setStyleSheet(palette::sheet(
        "QLabel { background: $qrPaper; border-radius: 8px; color: $sectionTitle; }"));
    const QPixmap pixmap = makeQrCodePixmap(m_link, kCodeSize);
    // A null pixmap means no code could be drawn. The label then keeps its size and shows the
    // failure text in the colour its sheet sets.
    if (pixmap.isNull()) {
        code->setText(QStringLiteral("二维码生成失败"));
    } else {
        // Fits the picture to the label even if it was drawn at another size.
        code->setPixmap(
            pixmap.scaled(kCodeSize, kCodeSize, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    }
    column->addWidget(code, 0, Qt::AlignHCenter);

    QLabel *hint =
        settingsui::note(QStringLiteral("扫一扫上面的二维码，添加我为好友"), 12, "$sectionTitle");
    hint->setAlignment(Qt::AlignCenter);
    column->addWidget(hint);
    return card;
}

// Without a chooser, or when the choice is cancelled, it ends silently; otherwise one toast
// reports the result.
void MyQrCodePage::save()
{
    if (!m_host.chooseSaveFile)
        return;
    const QString path =
        m_host.chooseSaveFile(QStringLiteral("保存二维码"), QStringLiteral("qrcode.png"),
                              QStringLiteral("PNG图片 (*.png)"));
    if (path.isEmpty())
        return;
    // PNG whatever the name ends in.
    const QPixmap pixmap = makeQrCodePixmap(m_link, kSavedSize);
    // A null pixmap is not written at all, so a failed drawing and a failed write end in the same
    // failure toast.
    const bool saved = !pixmap.isNull() && pixmap.save(path, "PNG");
    ToastManager::instance()->showToast(
        saved ? QStringLiteral("已保存") : QStringLiteral("保存失败"),
        saved ? ToastManager::Success : ToastManager::Info, m_host.window);
}
