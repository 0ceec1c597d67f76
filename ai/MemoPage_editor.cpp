/*
 * Runs one modal dialog for both making and changing a memo; whether the given object is empty
 * decides the window title, the button text, the initial content and the MemoApi call. The save
 * handler checks the text, hands it to m_memos and closes the dialog without waiting for a result.
 */
#include "ai/MemoPage.h"

#include "ai/MemoApi.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The memo editor.

void MemoPage::showMemoEditDialog(const QJsonObject &memo)
{
    const bool editing = !memo.isEmpty();
    // The dialog lives on the stack and owns the widgets its layouts take in, so they are all
    // destroyed when the method returns.
    QDialog dialog(this);
    dialog.setObjectName(QStringLiteral("memoEditDialog"));
    dialog.setModal(true);
    dialog.setWindowTitle(editing ? QStringLiteral("编辑备忘") : QStringLiteral("新建备忘"));
    dialog.setFixedSize(400, 350);
    dialog.setStyleSheet(palette::sheet(
        "QDialog { background-color: $field; }"
        "QLabel { color: $menuText; font-size: 13px; }"
        "QPlainTextEdit { background-color: $pane; color: $menuText; "
        "border: 1px solid $menuBorder; border-radius: 6px; padding: 6px; font-size: 13px; }"));
    auto *layout = new QVBoxLayout(&dialog);
    layout->setSpacing(12);
    layout->addWidget(new QLabel(QStringLiteral("内容:")));
    auto *field = new QPlainTextEdit;
    field->setObjectName(QStringLiteral("memoEditField"));
    field->setPlaceholderText(QStringLiteral("记录一下..."));
    if (editing)
        field->setPlainText(memo.value(QLatin1String("memoDetail")).toString());
    layout->addWidget(field, 1);

    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("memoCancelButton"));
    cancel->setStyleSheet(palette::sheet(
        "QPushButton { background-color: $menuBorder; color: $menuText; border: none; "
        "border-radius: 6px; padding: 8px 20px; }"));
    auto *save = new QPushButton(editing ? QStringLiteral("保存") : QStringLiteral("创建"));
    save->setObjectName(QStringLiteral("memoSaveButton"));
    save->setStyleSheet(
        palette::sheet("QPushButton { background-color: $accent; color: $onAccent; border: none; "
                       "border-radius: 6px; padding: 8px 20px; font-weight: 600; }"));
    buttons->addWidget(cancel);
    buttons->addWidget(save);
    // The buttons were added to a row that had no parent widget yet; this call makes them children
    // of the dialog.
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    connect(save, &QPushButton::clicked, &dialog, [&] {
        const QString text = field->toPlainText().trimmed();
        // The check is on the trimmed text, so "  a  " is saved as "a" and blanks alone are
        // refused. Returning before accept() keeps the dialog open for another try.
        if (text.isEmpty()) {
            ToastManager::instance()->showToast(QStringLiteral("内容不能为空"), ToastManager::Info);
            return;
        }
        // An update takes its memo id from the record but its folder id from the page, as a new
        // memo does.
        if (editing)
            m_memos->updateMemo(memo.value(QLatin1String("memoId")).toInt(), m_currentMemoFolderId,
                                text, text, text);
        else
            m_memos->addMemo(m_currentMemoFolderId, text, text, text);
        dialog.accept();
    });
    dialog.exec();
}
