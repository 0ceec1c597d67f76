/*
 * Leads from a picked picture file to a chat or to a box with the decoded text.
 * scanQrCodeFromImage() splits on what it decoded: a user link goes to openScannedUser(), which
 * looks up the account id and opens the conversation, and other text goes to showScanResult(),
 * which offers to copy it. A picture without a code, an unknown user and one's own code each end
 * in a toast, while a cancelled file choice ends silently.
 */
#include "mainwindow/MainWindow.h"

#include "account/QrCode.h"
#include "account/QrRules.h"
#include "core/ChatAccountLookup.h"
#include "core/Session.h"
#include "core/ToastManager.h"
#include "mainwindow/MainWindowSeams.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>

// The scan button's QR reading from a picture file.

void MainWindow::scanQrCodeFromImage()
{
    const QString path =
        mainseams::chooseFile(this, QStringLiteral("选择包含二维码的图片"),
                              QStringLiteral("图片 (*.png *.jpg *.jpeg *.bmp *.webp)"));
    if (path.isEmpty())
        return;
    // QImage is null when the file cannot be loaded; that is not tested separately, so an empty
    // text is the one sign of failure used here.
    const QString text = decodeQrCodeText(QImage(path));
    if (text.isEmpty()) {
        ToastManager::instance()->showToast(QStringLiteral("图片中未识别到二维码"),
                                            ToastManager::Info, this);
        return;
    }
    const QString userId = qrrules::linkedUserId(text);
    if (userId.isEmpty())
        showScanResult(text);
    else
        openScannedUser(userId);
}

// The link names the back-end user, whose chat goes by the IM account id.
void MainWindow::openScannedUser(const QString &userId)
{
    chataccount::lookup(m_services.backend, userId, this, [this](const QString &accid) {
        if (accid.isEmpty()) {
            ToastManager::instance()->showToast(QStringLiteral("未找到该用户"), ToastManager::Info,
                                                this);
            return;
        }
        // A chat with oneself has no one to talk to.
        if (accid == m_services.session->user().accid) {
            ToastManager::instance()->showToast(QStringLiteral("这是你自己的二维码"),
                                                ToastManager::Info, this);
            return;
        }
        openConversation(accid);
    });
}

void MainWindow::showScanResult(const QString &text)
{
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("扫描结果"), text,
                    QMessageBox::Ok | QMessageBox::Cancel, this);
    // The text comes from whatever picture was picked, so markup in it is shown literally, exactly
    // as it would be copied.
    box.setTextFormat(Qt::PlainText);
    // New captions leave the standard buttons' result codes unchanged: the button reading "复制"
    // still returns Ok, and Escape still returns Cancel.
    box.button(QMessageBox::Ok)->setText(QStringLiteral("复制"));
    box.button(QMessageBox::Cancel)->setText(QStringLiteral("关闭"));
    if (mainseams::run(box) != QMessageBox::Ok)
        return;
    QGuiApplication::clipboard()->setText(text);
    ToastManager::instance()->showToast(QStringLiteral("已复制到剪贴板"), ToastManager::Success,
                                        this);
}
