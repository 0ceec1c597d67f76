/*
 * Lists devices as cards and turns their buttons into calls on AccountApi. The constructor
 * connects both of its signals and then requests the list; the reply reaches showDevices(), which
 * empties the column and fills it with cards or one failure note. Signing out is sent straight
 * from the card, unbinding by way of confirmUnbind(). The outcome of either goes to the host, so a
 * card is not removed here after an operation.
 */
#include "account/DeviceManagementPage.h"

#include "account/AccountStyle.h"
#include "account/SettingsWidgets.h"
#include "core/AccountApi.h"
#include "core/Palette.h"
#include "core/ServerText.h"

#include <QHBoxLayout>
#include <QJsonObject>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Plain text keeps a title or detail holding something like "<b>" literal, where QLabel would
// otherwise detect markup. The style sheet is applied as given, so callers pass it through
// palette::sheet() first.
QLabel *plainLabel(const QString &text, const QString &styleSheet)
{
    auto *label = new QLabel(text);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(styleSheet);
    return label;
}

} // namespace

DeviceManagementPage::DeviceManagementPage(AccountApi *account, const ItemHost &host,
                                           QWidget *parent)
    : QWidget(parent)
    , m_account(account)
    , m_host(host)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("deviceManagementPage"));
    layout->addWidget(settingsui::heading(QStringLiteral("设备管理")));
    QVBoxLayout *column = nullptr;
    layout->addWidget(settingsui::scrollColumn(10, &column));
    // Packs a short list at the top of the column instead of letting the cards share spare height.
    column->setAlignment(Qt::AlignTop);
    m_list = column;

    // Both signals are connected before fetchDevices() is called, so that even an immediate answer
    // finds its handler.
    connect(m_account, &AccountApi::devicesLoaded, this, &DeviceManagementPage::showDevices);
    connect(m_account, &AccountApi::deviceOperationResult, this,
            [this](bool success, const QString &msg) {
                m_host.answer(success, msg, QStringLiteral("device_manage"));
            });
    m_account->fetchDevices();
}

void DeviceManagementPage::showDevices(bool success, const QJsonArray &devices, const QString &msg)
{
    // takeAt() hands over the layout item but leaves its widget to the parent, so each is released
    // separately. deleteLater() puts off the widget's end until control is back in the event loop.
    while (QLayoutItem *item = m_list->takeAt(0)) {
        if (QWidget *widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // The column is already empty here, so a failure shows its note alone, without cards from an
    // earlier answer.
    if (!success) {
        QLabel *failure = settingsui::note(msg.isEmpty() ? QStringLiteral("获取设备失败")
                                                         : servertext::shown(msg),
                                           14, "$sectionTitle");
        failure->setObjectName(QStringLiteral("deviceFailure"));
        m_list->addWidget(failure);
        return;
    }
    for (const QJsonValue &device : devices)
        m_list->addWidget(deviceCard(accountrules::deviceRow(device.toObject())));
}

QWidget *DeviceManagementPage::deviceCard(const accountrules::DeviceRow &device)
{
    auto *card = new QWidget;
    card->setObjectName(QStringLiteral("deviceCard"));
    // Lets a bare QWidget paint the style sheet's background. The #deviceCard selector keeps that
    // background off the labels and buttons inside.
    card->setAttribute(Qt::WA_StyledBackground);
    card->setStyleSheet(
        palette::sheet("QWidget#deviceCard { background: $pane; border-radius: 12px; }"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(16, 12, 16, 12);

    auto *text = new QVBoxLayout;
    text->setSpacing(4);
    QLabel *title = plainLabel(
        device.title, device.current
                          ? palette::sheet("color: $accent; font-size: 15px; font-weight: 600; "
                                           "background: transparent;")
                          : palette::sheet("color: $menuText; font-size: 15px; font-weight: 600; "
                                           "background: transparent;"));
    title->setObjectName(QStringLiteral("deviceTitle"));
    text->addWidget(title);
    QLabel *detail = plainLabel(
        device.detail,
        palette::sheet("color: $sectionTitle; font-size: 12px; background: transparent;"));
    detail->setObjectName(QStringLiteral("deviceDetail"));
    text->addWidget(detail);
    row->addLayout(text, 1);
    // The current device's card ends here without buttons, so it can be neither signed out nor
    // unbound from this page.
    if (device.current)
        return card;

    // The click handlers outlive this call, while `device` refers to a temporary made in
    // showDevices(); they therefore capture a copy of the id.
    const int id = device.id;
    QPushButton *signOut =
        settingsui::rowButton(QStringLiteral("下线"), "$signOut", "$signOutSoft");
    signOut->setObjectName(QStringLiteral("signOutButton"));
    connect(signOut, &QPushButton::clicked, this, [this, id] { m_account->logoutDevice(id); });
    row->addWidget(signOut);
    QPushButton *unbind = settingsui::rowButton(QStringLiteral("解绑"), "$danger", "$dangerSoft");
    unbind->setObjectName(QStringLiteral("unbindDeviceButton"));
    connect(unbind, &QPushButton::clicked, this, [this, id] { confirmUnbind(id); });
    row->addWidget(unbind);
    return card;
}

void DeviceManagementPage::confirmUnbind(int id)
{
    // The page can be deleted while the box runs its event loop, so `self` is tested before
    // m_account is read. Anything but Yes leaves the device bound.
    const QPointer<DeviceManagementPage> self(this);
    QMessageBox box(QMessageBox::Question, QStringLiteral("解绑设备"),
                    QStringLiteral("确定解绑该设备？"), QMessageBox::Yes | QMessageBox::No,
                    window());
    if (box.exec() != QMessageBox::Yes || !self)
        return;
    m_account->unbindDevice(id);
}
