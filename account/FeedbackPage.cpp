/*
 * Offers a multi-line editor and a button whose handler checks the text and shows a toast. The
 * text lives in the editor alone: submit() neither sends, stores nor clears it.
 */
#include "account/FeedbackPage.h"

#include "account/SettingsWidgets.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QLabel>
#include <QPushButton>
#include <QTextEdit>
#include <QVBoxLayout>

FeedbackPage::FeedbackPage(QWidget *parent)
    : QWidget(parent)
{
    QVBoxLayout *layout = settingsui::itemLayout(this, QStringLiteral("feedbackPage"));
    layout->addWidget(settingsui::title(QStringLiteral("意见反馈")));
    layout->addWidget(
        settingsui::note(QStringLiteral("请描述您遇到的问题或建议："), 14, "$sectionTitle"));
    m_text = new QTextEdit;
    m_text->setObjectName(QStringLiteral("feedbackEdit"));
    // Formatting is dropped on paste, so the editor shows just what toPlainText() returns.
    m_text->setAcceptRichText(false);
    m_text->setPlaceholderText(QStringLiteral("请输入您的反馈内容..."));
    m_text->setStyleSheet(palette::sheet(
        "QTextEdit { background: $pane; border: 1px solid $menuBorder; border-radius: 8px; "
        "color: $menuText; font-size: 14px; padding: 8px; }"));
    // The stretch factor gives the editor the height left over by the other rows.
    layout->addWidget(m_text, 1);
    QPushButton *submit = settingsui::accentButton(QStringLiteral("提交"));
    submit->setObjectName(QStringLiteral("feedbackSubmit"));
    layout->addWidget(submit);
    connect(submit, &QPushButton::clicked, this, &FeedbackPage::submit);
}

void FeedbackPage::submit()
{
    // An empty text is passed over silently; a single space is not empty and still brings the
    // toast.
    if (m_text->toPlainText().isEmpty())
        return;
    ToastManager::instance()->showToast(QStringLiteral("当前版本暂不能提交反馈，内容已为您保留"),
                                        ToastManager::Info, window());
}
