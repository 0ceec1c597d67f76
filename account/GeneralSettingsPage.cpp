/*
 * Builds three sections of controls that start from the stored state and write each change back.
 * The send key and the close choice go straight to QSettings under the keys below, while start at
 * login goes through StartAtLogin, which can fail and then has its switch set back. Initial values
 * are set before the change signals are connected, so opening the page neither writes nor toasts.
 * The handlers report their outcome through toast().
 */
#include "account/GeneralSettingsPage.h"

#include "account/SettingsRules.h"
#include "account/SettingsWidgets.h"
#include "core/Palette.h"
#include "core/StartAtLogin.h"
#include "core/ToastManager.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QRadioButton>
#include <QSettings>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// The chat input and the close handling read these settings from the store, so a key renamed here
// alone would cut them off from the choice and lose the value already saved.
const char kSendWithEnterKey[] = "send/withEnter";
const char kCloseBehaviorKey[] = "window/closeBehavior";
constexpr int kCardHeight = 52;

// The top margin lies inside the label and adds to the layout's spacing, so each section can set
// its own distance from the one above.
QLabel *sectionLabel(const QString &text, int topMargin)
{
    auto *label = new QLabel(text);
    label->setContentsMargins(0, topMargin, 0, 0);
    label->setStyleSheet(
        palette::sheet("color: $sectionTitle; font-size: 13px; background: transparent;"));
    return label;
}

// The unchecked indicator is 14 px plus a 2 px border on each side, 18 px in all, so the 9px
// radius makes it a circle. Size, border and radius have to change together.
QRadioButton *radio()
{
    auto *button = new QRadioButton;
    button->setCursor(Qt::PointingHandCursor);
    // The platform's dark-on-dark circle would not show on the card.
    button->setStyleSheet(palette::sheet(
        "QRadioButton { background: transparent; }"
        "QRadioButton::indicator { width: 14px; height: 14px; border-radius: 9px; "
        "border: 2px solid $textMuted; background: transparent; }"
        "QRadioButton::indicator:checked { border: 2px solid $accent; background: $accent; }"));
    return button;
}

} // namespace

GeneralSettingsPage::GeneralSettingsPage(StartAtLogin &startAtLogin, QWidget *parent)
    : QWidget(parent)
    , m_startAtLogin(startAtLogin)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("generalSettingsPage"));
    layout->addWidget(settingsui::heading(QStringLiteral("通用设置")));
    layout->addWidget(sectionLabel(QStringLiteral("发送方式"), 8));
    layout->addWidget(buildSendCard());
    layout->addWidget(sectionLabel(QStringLiteral("关闭主窗口时"), 12));
    layout->addWidget(buildCloseChoice());
    layout->addWidget(sectionLabel(QStringLiteral("启动"), 12));
    layout->addWidget(buildStartCard());
    layout->addStretch();
}

QWidget *GeneralSettingsPage::buildSendCard()
{
    // With nothing stored yet, the switch starts on and Enter sends.
    QCheckBox *toggle =
        settingsui::switchBox(QSettings().value(QLatin1String(kSendWithEnterKey), true).toBool());
    toggle->setObjectName(QStringLiteral("sendWithEnterSwitch"));
    connect(toggle, &QCheckBox::toggled, this, &GeneralSettingsPage::onSendModeToggled);
    return settingsui::captionCard(
        kCardHeight, QStringLiteral("使用 Enter 键发送（关闭则 Ctrl+Enter 发送）"), toggle);
}

QWidget *GeneralSettingsPage::buildCloseChoice()
{
    auto *choices = new QWidget;
    auto *layout = new QVBoxLayout(choices);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(4);
    auto *group = new QButtonGroup(choices);
    // 0 stands both for a missing value and for one that is not a number, since toInt() then
    // returns 0; either way the first choice is marked.
    const int stored = QSettings().value(QLatin1String(kCloseBehaviorKey), 0).toInt();
    // These numbers are button ids and stored values at once: a click on the second button passes
    // 1 to onCloseChoice(), which writes 1. Renumbering them would change the meaning of choices
    // already saved.
    const std::pair<int, const char *> options[] = {{0, "最小化到系统托盘"}, {1, "退出程序"}};
    for (const auto &[id, caption] : options) {
        QRadioButton *button = radio();
        button->setObjectName(QStringLiteral("closeChoice%1").arg(id));
        group->addButton(button, id);
        // Set after joining the group, which makes its buttons exclusive: a stored value other
        // than 0 and 1 leaves both unchecked.
        button->setChecked(id == stored);
        layout->addWidget(settingsui::captionCard(kCardHeight, QString::fromUtf8(caption), button));
    }
    // idClicked follows a person's click and not setChecked(). A click on the choice already
    // marked also arrives, and simply stores the same number again.
    connect(group, &QButtonGroup::idClicked, this, &GeneralSettingsPage::onCloseChoice);
    return choices;
}

QWidget *GeneralSettingsPage::buildStartCard()
{
    // The state is asked of StartAtLogin and not read from QSettings. The switch is kept in a
    // field because onStartToggled() may have to set it back.
    m_startSwitch = settingsui::switchBox(m_startAtLogin.isOn());
    m_startSwitch->setObjectName(QStringLiteral("startAtLoginSwitch"));
    connect(m_startSwitch, &QCheckBox::toggled, this, &GeneralSettingsPage::onStartToggled);
    return settingsui::captionCard(kCardHeight, QStringLiteral("开机时自动启动Nuvarin"),
                                   m_startSwitch);
}

void GeneralSettingsPage::onSendModeToggled(bool withEnter)
{
    QSettings().setValue(QLatin1String(kSendWithEnterKey), withEnter);
    toast(settingsrules::sendModeToast(withEnter), ToastManager::Success);
}

void GeneralSettingsPage::onCloseChoice(int id)
{
    QSettings().setValue(QLatin1String(kCloseBehaviorKey), id);
    toast(QStringLiteral("已保存"), ToastManager::Success);
}

void GeneralSettingsPage::onStartToggled(bool on)
{
    QString error;
    // `error` goes to the debug log alone; the person sees a fixed text that depends on the
    // direction tried.
    if (!m_startAtLogin.setOn(on, &error)) {
        qDebug().noquote() << "[GeneralSettingsPage] start at login not changed:" << error;
        // The switch shows what the desktop holds.
        const QSignalBlocker blocker(m_startSwitch);
        // Without the blocker this correction would emit toggled and enter the handler again:
        // after a failed switch-on, going from checked to unchecked would call setOn(false) and
        // show a second toast.
        m_startSwitch->setChecked(m_startAtLogin.isOn());
        toast(on ? QStringLiteral("开启开机自启失败") : QStringLiteral("关闭开机自启失败"),
              ToastManager::Error);
        return;
    }
    toast(on ? QStringLiteral("已开启开机自启") : QStringLiteral("已关闭开机自启"),
          ToastManager::Success);
}

// `kind` is one of ToastManager's kinds, such as Success or Error.
void GeneralSettingsPage::toast(const QString &text, int kind)
{
    ToastManager::instance()->showToast(text, kind, window());
}
