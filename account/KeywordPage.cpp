/*
 * Keeps one line edit per keyword slot in m_edits and works from their texts: typed() collects
 * them and accountrules::keywordsToSave() picks what is to be saved. That result decides whether
 * the button is enabled and is also what save() sends. The stored keywords are requested in the
 * constructor and reach the edits through fill(), whose setText() calls update the button just as
 * typing does. The answer to a save ends as a toast.
 */
#include "account/KeywordPage.h"

#include "account/AccountRules.h"
#include "account/AccountStyle.h"
#include "account/SettingsWidgets.h"
#include "core/AccountApi.h"
#include "core/ConnectOnce.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Callers pass the sheet with its $names still in it; palette::sheet() is applied here.
QLabel *styled(const QString &text, const char *styleSheet)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

} // namespace

KeywordPage::KeywordPage(AccountApi *account, QWidget *parent)
    : QWidget(parent)
    , m_account(account)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("keywordPage"));
    layout->addWidget(settingsui::heading(QStringLiteral("添加关键词")));
    layout->addWidget(buildHeader());
    // Numbers start at 1 for the captions and object names, while m_edits counts from 0: row 1 is
    // m_edits.at(0).
    for (int number = 1; number <= accountrules::kKeywordSlots; ++number)
        layout->addWidget(buildRow(number));

    // Connected before the request is made, so that the answer finds its handler.
    connectOnce(m_account, &AccountApi::userKeywordsLoaded, this,
                [this](bool success, const QStringList &keywords) { fill(success, keywords); });
    m_account->fetchUserKeywords();

    layout->addStretch();
    m_addButton = new QPushButton(QStringLiteral("添加"));
    m_addButton->setObjectName(QStringLiteral("addKeywordsButton"));
    m_addButton->setFixedHeight(48);
    m_addButton->setCursor(Qt::PointingHandCursor);
    m_addButton->setStyleSheet(palette::sheet(
        "QPushButton { background: $accent; color: $onAccent; font-size: 15px; border: none; "
        "border-radius: 24px; }"
        "QPushButton:disabled { background: $saveDisabled; color: $saveDisabledText; }"));
    // The edits start empty, so there is nothing to save yet; from the first textChanged on,
    // updateButton() decides.
    m_addButton->setEnabled(false);
    layout->addWidget(m_addButton);
    connect(m_addButton, &QPushButton::clicked, this, &KeywordPage::save);
}

QWidget *KeywordPage::buildHeader()
{
    auto *header = new QWidget;
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    row->addWidget(styled(QStringLiteral("关键词"),
                          "color: $onAccent; font-size: 15px; background: transparent;"));
    row->addWidget(styled(QStringLiteral("*"),
                          "color: $requiredMark; font-size: 13px; background: transparent;"));
    // The 8 is written into the text, while the number of rows comes from
    // accountrules::kKeywordSlots; keep the two equal.
    row->addWidget(styled(QStringLiteral("最多可添加8个关键词"),
                          "color: $keywordHint; font-size: 13px; background: transparent;"));
    row->addStretch();
    return header;
}

QWidget *KeywordPage::buildRow(int number)
{
    QHBoxLayout *row = nullptr;
    QWidget *card = settingsui::card(52, &row);
    row->addWidget(styled(QStringLiteral("关键词%1").arg(number),
                          "color: $keywordCaption; font-size: 14px; background: transparent;"));
    auto *edit = new QLineEdit;
    edit->setObjectName(QStringLiteral("keywordEdit%1").arg(number));
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setStyleSheet(palette::sheet("QLineEdit { background: transparent; color: $text; "
                                       "font-size: 14px; border: none; }"));
    row->addWidget(edit, 1);
    // Appended in row order, which fill() relies on. The list does not own the edits; they belong
    // to their cards through the layout.
    m_edits.append(edit);
    connect(edit, &QLineEdit::textChanged, this, &KeywordPage::updateButton);
    return card;
}

void KeywordPage::fill(bool success, const QStringList &keywords)
{
    // A failed load shows no message and leaves the edits as they are, so keywords can still be
    // typed.
    if (!success)
        return;
    const QStringList shown = accountrules::shownKeywords(keywords);
    // There must be no more shown keywords than edits, because at() needs a valid index. Two
    // keywords fill rows 1 and 2 and leave the other rows untouched.
    for (int i = 0; i < shown.size(); ++i)
        m_edits.at(i)->setText(shown.at(i));
}

// Gives one text per row, empty ones included and untrimmed; the selection is left to
// keywordsToSave().
QStringList KeywordPage::typed() const
{
    QStringList texts;
    for (const QLineEdit *edit : m_edits)
        texts.append(edit->text());
    return texts;
}

void KeywordPage::updateButton()
{
    // Uses the same rule as save(), so the button is enabled just when there is something to send.
    m_addButton->setEnabled(!accountrules::keywordsToSave(typed()).isEmpty());
}

void KeywordPage::save()
{
    const QStringList keywords = accountrules::keywordsToSave(typed());
    // Checks again at the moment of saving, so an empty list is never sent.
    if (keywords.isEmpty()) {
        ToastManager::instance()->showToast(QStringLiteral("添加失败，请检查输入内容"),
                                            ToastManager::Error, window());
        return;
    }
    // Enabled again by the next change of an edit.
    m_addButton->setEnabled(false);
    // Connected for this one save, and before the request, so that the answer finds its handler.
    connectOnce(m_account, &AccountApi::userKeywordsSaved, this,
                [this](bool success, const QString &msg) {
                    ToastManager::instance()->showToast(
                        msg, success ? ToastManager::Success : ToastManager::Error, window());
                });
    m_account->setUserKeywords(keywords);
}
