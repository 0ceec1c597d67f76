/*
 * Edits three settings of the automation assistant and keeps them in two places: the API key in
 * the KeyStore, the model name and the confirmation choice in QSettings. The constructor fills the
 * model and the check box at once, while the key arrives through a callback that may run later.
 * Nothing is stored until the save button is pressed, and save then writes all three from the
 * widgets.
 */
#include "account/AutomationPage.h"

#include "account/AccountStyle.h"
#include "account/SettingsRules.h"
#include "account/SettingsWidgets.h"
#include "core/DarkLooks.h"
#include "core/KeyStore.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QVBoxLayout>

namespace {

// The constructor reads and save writes under these same names; a renamed key would make choices
// stored earlier fall back to their defaults.
const char kModelKey[] = "automation/model";
const char kConfirmKey[] = "automation/confirmBeforeExec";

QLabel *caption(const QString &text, int topPadding)
{
    auto *label = new QLabel(text);
    // A padded label counts as framed and would indent its text by half an "x".
    label->setIndent(0);
    // The sheet is put together with arg because the padding differs per caption; the colour is
    // therefore taken from the palette constant instead of a $name.
    label->setStyleSheet(
        QStringLiteral("color: %1; font-size: 13px; padding-top: %2px; background: transparent;")
            .arg(QLatin1String(palette::kFormLabel))
            .arg(topPadding));
    return label;
}

} // namespace

AutomationPage::AutomationPage(KeyStore &keys, QWidget *parent)
    : QWidget(parent)
    , m_keys(keys)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("automationPage"));
    layout->addWidget(settingsui::title(QStringLiteral("PC自动化助手")));
    layout->addWidget(settingsui::note(
        QStringLiteral("直连阿里云百炼 DashScope 接口，供发现页「PC监控」生成自动化操作脚本。"
                       "Key 仅保存在本机。"),
        13, "$textSecondary"));
    layout->addWidget(caption(QStringLiteral("DashScope API Key"), 0));
    m_keyEdit = field(QStringLiteral("sk-..."));
    m_keyEdit->setObjectName(QStringLiteral("apiKeyEdit"));
    m_keyEdit->setEchoMode(QLineEdit::Password);
    layout->addWidget(m_keyEdit);
    layout->addWidget(caption(QStringLiteral("模型名称"), 8));
    const QSettings settings;
    // The default model serves twice: as the placeholder, seen when the edit is empty, and as the
    // value filled in when none has been stored yet.
    m_modelEdit = field(QLatin1String(settingsrules::kDefaultModel));
    m_modelEdit->setObjectName(QStringLiteral("modelEdit"));
    m_modelEdit->setText(
        settings.value(QLatin1String(kModelKey), QLatin1String(settingsrules::kDefaultModel))
            .toString());
    layout->addWidget(m_modelEdit);
    m_confirm = new QCheckBox(
        QStringLiteral("AI 生成新计划时弹窗确认后再执行（关闭后全自动，含自愈修复）"));
    m_confirm->setObjectName(QStringLiteral("confirmBeforeExecBox"));
    // Without a stored choice the box starts checked, so generated plans ask before they run until
    // the user turns that off.
    m_confirm->setChecked(settings.value(QLatin1String(kConfirmKey), true).toBool());
    m_confirm->setStyleSheet(
        palette::sheet("QCheckBox { color: $formLabel; font-size: 13px; padding-top: 6px; "
                       "background: transparent; }") +
        darklooks::checkBoxIndicators());
    layout->addWidget(m_confirm);
    QPushButton *save = settingsui::roundButton(QStringLiteral("保存配置"));
    save->setObjectName(QStringLiteral("saveAutomationButton"));
    layout->addWidget(save, 0, Qt::AlignLeft);
    layout->addStretch();
    connect(save, &QPushButton::clicked, this, &AutomationPage::save);

    // The store may answer later (an unlock prompt); a key typed meanwhile is kept.
    m_keys.read(QLatin1String(kApiKeyEntry),
                [field = QPointer<QLineEdit>(m_keyEdit)](bool found, const QString &secret) {
                    // Three conditions guard the fill: the edit still exists, since the guarded
                    // pointer is null after the page is gone, the store had an entry, and the user
                    // has not begun to type.
                    if (field && found && field->text().isEmpty())
                        field->setText(secret);
                });
}

QLineEdit *AutomationPage::field(const QString &placeholder)
{
    auto *edit = new QLineEdit;
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(palette::sheet(
        "QLineEdit { background: $pane; border: 1px solid $menuBorder; border-radius: 8px; "
        "padding: 10px 12px; color: $menuText; font-size: 13px; }"
        "QLineEdit:focus { border: 1px solid $fieldFocus; }"));
    return edit;
}

void AutomationPage::save()
{
    // The key is trimmed because pasted text often brings blanks or a line end with it. An empty
    // field means the user wants no key, so the entry is removed rather than stored as an empty
    // secret.
    const QString key = m_keyEdit->text().trimmed();
    if (key.isEmpty())
        m_keys.remove(QLatin1String(kApiKeyEntry));
    else
        m_keys.write(QLatin1String(kApiKeyEntry), key);
    QSettings settings;
    // The typed name goes through storedModel first, so what is stored may differ from the text in
    // the edit, which is not refreshed here.
    settings.setValue(QLatin1String(kModelKey), settingsrules::storedModel(m_modelEdit->text()));
    settings.setValue(QLatin1String(kConfirmKey), m_confirm->isChecked());
    // The toast follows at once and does not wait for an outcome from the key store.
    ToastManager::instance()->showToast(QStringLiteral("PC自动化助手配置已保存"),
                                        ToastManager::Info, window());
}
