/*
 * Shows stored sessions in a list and reports the user's choice as a position in the array given
 * to setSessions. The dialog changes no session itself: choosing emits the position and closes,
 * while deleting only emits a request and leaves the dialog open. After the array changes,
 * setSessions must run again, because the rows still carry the old positions.
 */
#include "ai/AiSessionHistoryDialog.h"

#include "ai/AiSessions.h"
#include "ai/AiStyle.h"
#include "core/Palette.h"
#include "core/ToastManager.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

AiSessionHistoryDialog::AiSessionHistoryDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("aiSessionHistoryDialog"));
    setWindowTitle(QStringLiteral("历史会话"));
    setFixedSize(320, 420);
    setStyleSheet(palette::sheet("QDialog#aiSessionHistoryDialog { background: $field; }"));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(8);

    m_list = new QListWidget;
    m_list->setObjectName(QStringLiteral("aiSessionList"));
    m_list->setStyleSheet(palette::sheet(
        "QListWidget { background: $pane; color: $aiTitle; font-size: 13px; border: none; "
        "border-radius: 8px; outline: none; }"
        "QListWidget::item { padding: 10px 12px; border-bottom: 1px solid $overlayFaint; }"
        "QListWidget::item:selected { background: $rowSelected; color: $aiTitle; }"));
    layout->addWidget(m_list, 1);
    connect(m_list, &QListWidget::itemClicked, this, [this](QListWidgetItem *item) {
        // The row's stored position is sent, not its row number, since the list runs in reverse.
        // Listeners connected directly run before the dialog closes.
        emit sessionChosen(item->data(Qt::UserRole).toInt());
        accept();
    });

    auto *row = new QHBoxLayout;
    auto *remove = new QPushButton(QStringLiteral("删除选中"));
    remove->setObjectName(QStringLiteral("aiDeleteSessionButton"));
    remove->setStyleSheet(palette::sheet(
        "QPushButton { background: transparent; color: $aiFailure; border: 1px solid $aiFailure; "
        "border-radius: 6px; padding: 6px 14px; }"));
    auto *close = new QPushButton(QStringLiteral("关闭"));
    close->setObjectName(QStringLiteral("aiCloseHistoryButton"));
    close->setStyleSheet(palette::sheet(
        "QPushButton { background: $secondaryButton; color: $text; border: none; "
        "border-radius: 6px; padding: 6px 14px; }"
        "QPushButton:hover { background: $secondaryButtonHover; }"));
    connect(remove, &QPushButton::clicked, this, &AiSessionHistoryDialog::deleteSelected);
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    row->addWidget(remove);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);
}

void AiSessionHistoryDialog::setSessions(const QJsonArray &sessions)
{
    m_list->clear();
    // Walks backwards because the array holds the oldest session first. With three sessions, row 0
    // carries position 2 and row 2 carries position 0.
    for (int i = int(sessions.size()) - 1; i >= 0; --i) {
        auto *item = new QListWidgetItem(aisessions::label(sessions.at(i).toObject()));
        item->setData(Qt::UserRole, i);
        m_list->addItem(item);
    }
}

void AiSessionHistoryDialog::deleteSelected()
{
    QListWidgetItem *item = m_list->currentItem();
    // A list can have a current item that is not selected, so both are checked; otherwise a row
    // the user sees as unmarked could be deleted.
    if (!item || !item->isSelected()) {
        ToastManager::instance()->showToast(QStringLiteral("请先选中一个会话"), ToastManager::Info,
                                            parentWidget() ? parentWidget()->window() : this);
        return;
    }
    // The row stays until the receiver refills the list.
    emit deleteRequested(item->data(Qt::UserRole).toInt());
}
