/*
 * Builds a clickable card for one folder or one memo, and runs the modal dialog that creates or
 * edits a memo. A card is a push button with a layout inside: its labels let the mouse through to
 * the button, while the two links of a memo card take their own clicks. A folder card leads to
 * openFolder(), a memo card or its edit link to showMemoEditDialog(), and the delete link to
 * confirmDeleteMemo(). The dialog reads m_currentMemoFolderId at the moment of saving, so the open
 * folder decides where the text is sent.
 */
#include "ai/MemoPage.h"

#include "ai/MemoRules.h"
#include "core/NimService.h"
#include "core/Palette.h"
#include "core/ServerText.h"
#include "core/ToastManager.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

// The folder and memo cards of the two lists, and the memo editor.

namespace {

// The "$" names are not Qt style syntax: the sheet has to pass through palette::sheet() before a
// widget gets it.
constexpr char kCardSheet[] =
    "QPushButton { background-color: $overlayFaint; border: none; border-radius: 10px; "
    "text-align: left; }"
    "QPushButton:hover { background-color: $overlaySubtle; }"
    "QPushButton:pressed { background-color: $pickHover; }";
// The places take palette names without their "$": "accent" for %1 gives "color: $accent". They
// must be filled in before palette::sheet() reads the text.
constexpr char kCardLinkSheet[] =
    "QPushButton { background: transparent; border: none; color: $%1; font-size: 11px; "
    "padding: 0px; }"
    "QPushButton:hover { color: $%2; }";

// A label of a card: plain text that lets the card take the mouse.
QLabel *cardLabel(const QString &text, const QString &style)
{
    auto *label = new QLabel(text);
    // Names and memo texts are data: as plain text, a "<b>" in them is shown as typed and not read
    // as markup.
    label->setTextFormat(Qt::PlainText);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The pointer of qPrintable() lasts only to the end of this statement, so the sheet is built
    // within the one expression.
    label->setStyleSheet(
        palette::sheet(qPrintable(QStringLiteral("background: transparent; ") + style)));
    return label;
}

QPushButton *cardButton()
{
    auto *card = new QPushButton;
    card->setCursor(Qt::PointingHandCursor);
    card->setStyleSheet(palette::sheet(kCardSheet));
    return card;
}

QPushButton *cardLink(const QString &text, const char *colour, const char *hover, const char *name)
{
    auto *button = new QPushButton(text);
    button->setObjectName(QLatin1String(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(palette::sheet(qPrintable(
        QString::fromLatin1(kCardLinkSheet).arg(QLatin1String(colour), QLatin1String(hover)))));
    return button;
}

} // namespace

QWidget *MemoPage::folderCard(int folderId, const QString &name, int count)
{
    QPushButton *card = cardButton();
    card->setObjectName(QStringLiteral("memoFolderCard"));
    auto *row = new QHBoxLayout(card);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);
    row->addWidget(cardLabel(QStringLiteral("📁"), QStringLiteral("font-size: 18px;")));
    row->addWidget(
        cardLabel(servertext::name(name),
                  QStringLiteral("font-size: 14px; font-weight: 600; color: $menuText;")),
        1);
    row->addWidget(cardLabel(QStringLiteral("%1 条").arg(count),
                             QStringLiteral("font-size: 12px; color: $textSecondary;")));
    row->addWidget(
        cardLabel(QStringLiteral("›"), QStringLiteral("font-size: 16px; color: $textMuted;")));
    // The label shows the result of servertext::name(), but openFolder() gets the name as it was
    // passed in. Both values are copied into the lambda because the click comes after this method
    // has returned.
    connect(card, &QPushButton::clicked, this,
            [this, folderId, name] { openFolder(folderId, name); });
    return card;
}

QWidget *MemoPage::memoCard(const QJsonObject &memo)
{
    const memorules::MemoCard texts = memorules::cardFor(memo);
    QPushButton *card = cardButton();
    card->setObjectName(QStringLiteral("memoCard"));
    auto *column = new QVBoxLayout(card);
    column->setContentsMargins(12, 10, 12, 10);
    column->addWidget(
        cardLabel(servertext::oneLine(texts.title),
                  QStringLiteral("font-size: 14px; font-weight: 600; color: $menuText;")));
    // A text of 30 ordinary characters gives a title of 20 and a preview of 10. One of 20 or fewer
    // has no preview, and the card then gets no label for it.
    if (!texts.preview.isEmpty()) {
        QLabel *preview =
            cardLabel(servertext::shown(texts.preview),
                      QStringLiteral("font-size: 12px; color: $cardHint; margin-top: 4px;"));
        preview->setObjectName(QStringLiteral("memoPreviewLabel"));
        preview->setWordWrap(true);
        column->addWidget(preview);
    }
    auto *row = new QHBoxLayout;
    row->addWidget(
        cardLabel(texts.date, QStringLiteral("font-size: 11px; color: $placeholderText;")));
    row->addStretch();
    QPushButton *edit = cardLink(QStringLiteral("编辑"), "accent", "accentLight", "memoEditButton");
    QPushButton *remove =
        cardLink(QStringLiteral("删除"), "memoDelete", "memoDeleteHover", "memoDeleteButton");
    row->addWidget(edit);
    row->addWidget(remove);
    // Adding the row to the column gives its label and links the card as their parent. It has to
    // come before the height is taken below, or the row would not be counted.
    column->addLayout(row);
    // A button's own size hint knows only its text: the card is as tall as its layout.
    card->setMinimumHeight(column->sizeHint().height());

    // The lambda holds its own copy of the record, so the editor opens with the memo this card was
    // built from.
    const auto openEditor = [this, memo] { showMemoEditDialog(memo); };
    connect(card, &QPushButton::clicked, this, openEditor);
    // The link accepts the mouse press itself, so the card's own clicked does not follow and the
    // editor opens once.
    connect(edit, &QPushButton::clicked, this, openEditor);
    const int memoId = texts.memoId;
    connect(remove, &QPushButton::clicked, this, [this, memoId] { confirmDeleteMemo(memoId); });
    return card;
}

// Blocks in exec() until the dialog is closed. Its exec() result is not used: saving happens in
// the save button's handler, and cancelling just closes the dialog.
void MemoPage::showMemoEditDialog(const QJsonObject &memo)
{
    const bool editing = !memo.isEmpty();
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
    layout->addLayout(buttons);

    connect(cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    // Capturing by reference works because exec() below returns before the captured locals go out
    // of scope.
    connect(save, &QPushButton::clicked, &dialog, [&] {
        // Trimming makes a text of blanks and line breaks count as empty. The early return then
        // leaves the dialog open with the field as it was.
        const QString text = field->toPlainText().trimmed();
        if (text.isEmpty()) {
            ToastManager::instance()->showToast(QStringLiteral("内容不能为空"), ToastManager::Info);
            return;
        }
        // The one text is passed as title, summary and detail alike; the field is filled from
        // "memoDetail" alone when the memo is edited again.
        if (editing)
            m_service->updateMemo(memo.value(QLatin1String("memoId")).toInt(),
                                  m_currentMemoFolderId, text, text, text);
        else
            m_service->addMemo(m_currentMemoFolderId, text, text, text);
        dialog.accept();
    });
    dialog.exec();
}
