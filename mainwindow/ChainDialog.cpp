/*
 * Shows a chain's title and entries and sends the chain with one more entry as a custom team
 * message. The constructor copies the team and the entries, and send() builds the message from
 * those copies, the title box and the new entry. The dialog closes only when sendCustomMessage()
 * reports success. Messages is borrowed, not owned.
 */
#include "mainwindow/ChainDialog.h"

#include "core/Palette.h"
#include "core/ToastManager.h"
#include "im/Messages.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kWidth = 420;
constexpr int kHeight = 480;
constexpr int kSendHeight = 40;

const char *const kDialogSheet =
    "QDialog { background: $pane; }"
    "QLabel { color: $dialogText; background: transparent; }"
    "QLineEdit { background: $field; color: $dialogText; border: 1px solid $popupBorder; "
    "border-radius: 8px; padding: 8px 12px; font-size: 13px; }"
    "QLineEdit:focus { border: 1px solid $accent; }";

// The disabled look matters: it is the button's first state and returns whenever the entry is
// blank.
const char *const kSendSheet =
    "QPushButton { background: $accent; color: $onAccent; border: none; border-radius: 20px; "
    "font-size: 14px; }"
    "QPushButton:hover { background: $accentHover; }"
    "QPushButton:disabled { background: $overlaySubtle; color: $textMuted; }";

} // namespace

ChainDialog::ChainDialog(Messages *messages, const QString &teamId, const chainrules::Chain &chain,
                         bool continuing, QWidget *parent)
    : QDialog(parent)
    , m_messages(messages)
    , teamId(teamId)
    , items(chain.items)
{
    setWindowTitle(continuing ? QStringLiteral("继续接龙") : QStringLiteral("发起接龙"));
    setFixedSize(kWidth, kHeight);
    setStyleSheet(palette::sheet(kDialogSheet));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 20, 24, 20);
    layout->setSpacing(12);

    auto *titleRow = new QHBoxLayout;
    auto *titleLabel = new QLabel(QStringLiteral("标题"));
    titleLabel->setStyleSheet(palette::sheet("color: $textSecondary; font-size: 13px;"));
    // A chain without a title starts with the default one, so the box is filled from the
    // beginning.
    titleEdit = new QLineEdit(chain.title.isEmpty() ? chainrules::kDefaultTitle : chain.title);
    titleEdit->setObjectName(QStringLiteral("chainTitleEdit"));
    titleEdit->setPlaceholderText(chainrules::kDefaultTitle);
    // When continuing, the title belongs to the existing chain and can't be edited; only a new
    // chain lets the user choose it.
    titleEdit->setReadOnly(continuing);
    titleRow->addWidget(titleLabel);
    titleRow->addWidget(titleEdit, 1);
    layout->addLayout(titleRow);

    auto *countLabel = new QLabel(QStringLiteral("已参与（%1 条）").arg(items.size()));
    countLabel->setObjectName(QStringLiteral("chainCountLabel"));
    countLabel->setStyleSheet(palette::sheet("color: $textSecondary; font-size: 12px;"));
    layout->addWidget(countLabel);

    auto *list = new QListWidget;
    list->setObjectName(QStringLiteral("chainList"));
    // listSheet() has already been through palette::sheet, unlike the raw sheets above, so it is
    // set as it is.
    list->setStyleSheet(listSheet());
    list->addItems(items);
    layout->addWidget(list, 1);

    entryEdit = new QLineEdit;
    entryEdit->setObjectName(QStringLiteral("chainEntryEdit"));
    // Numbers the entry about to be written: with 3 entries in the list, the hint asks for the
    // 4th.
    entryEdit->setPlaceholderText(QStringLiteral("第 %1 条内容").arg(items.size() + 1));
    layout->addWidget(entryEdit);

    sendButton = new QPushButton(continuing ? QStringLiteral("发送") : QStringLiteral("发起接龙"));
    sendButton->setObjectName(QStringLiteral("chainSendBtn"));
    sendButton->setFixedHeight(kSendHeight);
    sendButton->setCursor(Qt::PointingHandCursor);
    sendButton->setStyleSheet(palette::sheet(kSendSheet));
    // textChanged doesn't fire for a box that starts empty, so the first state has to be set by
    // hand.
    sendButton->setEnabled(false);
    layout->addWidget(sendButton);

    // Uses the same trimmed test as send(), so an entry of blanks never enables the button.
    connect(entryEdit, &QLineEdit::textChanged, this,
            [this](const QString &text) { sendButton->setEnabled(!text.trimmed().isEmpty()); });
    connect(sendButton, &QPushButton::clicked, this, &ChainDialog::send);
}

// Static, so other lists can take the look without building a dialog. The result is a finished
// sheet with the palette already applied.
QString ChainDialog::listSheet()
{
    return palette::sheet("QListWidget { background: $field; border: 1px solid $overlaySubtle; "
                          "border-radius: 8px; }"
                          "QListWidget::item { color: $dialogText; font-size: 13px; "
                          "padding: 6px 10px; }");
}

void ChainDialog::send()
{
    const QString entry = entryEdit->text().trimmed();
    if (entry.isEmpty())
        return;
    // The message is made from the whole list plus the new entry, not from the new entry alone.
    // The title goes through chainTitle() first, as the user may have changed or emptied the box.
    const QString content = chainrules::chainContent(chainrules::chainTitle(titleEdit->text()),
                                                     chainrules::appendEntry(items, entry));
    if (m_messages->sendCustomMessage(teamId, content, chainrules::kChainPreview)) {
        accept();
        return;
    }
    // The dialog stays open with the entry still typed, so the user can press again; that is also
    // why the toast can sit on the dialog itself.
    ToastManager::instance()->showToast(QStringLiteral("发送失败"), ToastManager::Info, this);
}
