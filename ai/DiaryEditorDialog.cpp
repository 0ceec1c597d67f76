/*
 * Builds a modal form from a stored diary object and keeps the chosen mood and weather as keys
 * beside the two text fields. The constructor settles both keys before it builds the rows, because
 * choiceRow() checks the button that matches the key and hands its click handlers a pointer to it.
 * fields() reads the widgets and keys as they stand when it is called. Save and delete emit a
 * request and leave the dialog open, while cancel rejects it directly.
 */
#include "ai/DiaryEditorDialog.h"

#include "ai/AiStyle.h"
#include "ai/CardPaint.h"
#include "core/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

constexpr int kChoiceWidth = 52;
constexpr int kChoiceHeight = 44;
constexpr int kContentMinHeight = 150;
constexpr int kChoiceEmojiSize = 20;

// The $ names go through palette::sheet() before Qt sees the sheet. The selectors depend on the
// "choice" property and the object names set below, so renaming one there silently drops its
// style.
const char kDialogSheet[] =
    "QDialog { background-color: $field; }"
    "QLabel { color: $textSecondary; font-size: 12px; }"
    "QLineEdit, QPlainTextEdit { background-color: $pane; color: $menuText; "
    "border: 1px solid $overlaySubtle; border-radius: 8px; padding: 8px 12px; }"
    "QLineEdit { font-size: 14px; } QPlainTextEdit { font-size: 13px; }"
    "QLineEdit:focus, QPlainTextEdit:focus { border-color: $accent; }"
    "QPushButton[choice=\"true\"] { background-color: $pane; border: 1px solid $overlaySubtle; "
    "border-radius: 8px; }"
    "QPushButton[choice=\"true\"]:checked { background-color: $diaryChecked; "
    "border: 2px solid $accent; }"
    "QPushButton#diaryDeleteButton { background: transparent; color: $diaryDelete; "
    "border: 1px solid $diaryDelete; border-radius: 8px; padding: 8px 18px; font-size: 13px; }"
    "QPushButton#diaryCancelButton { background-color: $diaryCancel; color: $menuText; "
    "border: none; border-radius: 8px; padding: 8px 18px; font-size: 13px; }"
    "QPushButton#diaryCancelButton:hover { background-color: $diaryCancelHover; }"
    "QPushButton#diarySaveButton { background-color: $accent; color: $onAccent; border: none; "
    "border-radius: 8px; padding: 8px 22px; font-size: 13px; font-weight: 600; }"
    "QPushButton#diarySaveButton:hover { background-color: $diarySaveHover; }";

QLabel *caption(const QString &text)
{
    // Made without a parent: adding it to the dialog's layout gives it one, and with it an owner.
    return new QLabel(text);
}

} // namespace

DiaryEditorDialog::DiaryEditorDialog(const QJsonObject &diary, QWidget *parent)
    : QDialog(parent)
    , m_diary(diary)
{
    setObjectName(QStringLiteral("diaryEditor"));
    setModal(true);
    // editing() looks at m_diary, which the initializer list has already filled.
    setWindowTitle(editing() ? QStringLiteral("编辑日记") : QStringLiteral("写日记"));
    setFixedWidth(kWidth);
    setStyleSheet(palette::sheet(kDialogSheet));
    const QString mood = diary.value(QLatin1String("mood")).toString();
    const QString weather = diary.value(QLatin1String("weather")).toString();
    // A missing or empty key becomes the default, so a new entry opens with a mood and a weather
    // already set and can be saved without a click on either row.
    m_mood = mood.isEmpty() ? QLatin1String(localdiary::kDefaultMood) : mood;
    m_weather = weather.isEmpty() ? QLatin1String(localdiary::kDefaultWeather) : weather;

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 18, 20, 18);
    layout->setSpacing(12);
    m_titleEdit = new QLineEdit(diary.value(QLatin1String("title")).toString());
    m_titleEdit->setObjectName(QStringLiteral("diaryTitleEdit"));
    m_titleEdit->setPlaceholderText(QStringLiteral("标题"));
    layout->addWidget(m_titleEdit);
    layout->addWidget(caption(QStringLiteral("心情")));
    // The row keeps the addresses of m_mood and m_moodButtons for its click handlers. Both are
    // members, so they live as long as the dialog that is the handlers' context.
    layout->addLayout(choiceRow(localdiary::moodKeys(), localdiary::moodEmoji,
                                QStringLiteral("mood_"), &m_mood, &m_moodButtons));
    layout->addWidget(caption(QStringLiteral("天气")));
    layout->addLayout(choiceRow(localdiary::weatherKeys(), localdiary::weatherEmoji,
                                QStringLiteral("weather_"), &m_weather, &m_weatherButtons));
    m_contentEdit = new QPlainTextEdit(diary.value(QLatin1String("content")).toString());
    m_contentEdit->setObjectName(QStringLiteral("diaryContentEdit"));
    m_contentEdit->setPlaceholderText(QStringLiteral("记录今天的心情与生活…"));
    m_contentEdit->setMinimumHeight(kContentMinHeight);
    layout->addWidget(m_contentEdit);
    layout->addLayout(buttonRow());
}

localdiary::Fields DiaryEditorDialog::fields() const
{
    // Trimming can leave the title or the text empty; that is passed on as it is, for the receiver
    // to judge.
    return {m_titleEdit->text().trimmed(), m_contentEdit->toPlainText().trimmed(), m_mood,
            m_weather};
}

QHBoxLayout *DiaryEditorDialog::choiceRow(const QStringList &keys,
                                          QString (*emojiOf)(const QString &),
                                          const QString &prefix, QString *current,
                                          QList<QPushButton *> *row)
{
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    for (const QString &key : keys) {
        auto *button = new QPushButton(emojiOf(key));
        button->setObjectName(prefix + key);
        // Set before the button joins the dialog, so that the sheet's choice selector already
        // matches when the button is first styled.
        button->setProperty("choice", true);
        // A push button in a dialog is otherwise an auto default and could take the Enter key from
        // the save button.
        button->setAutoDefault(false);
        button->setCheckable(true);
        // A stored key that is not in the list leaves the whole row unchecked, yet *current keeps
        // it, and saving without a pick hands the same key back.
        button->setChecked(key == *current);
        button->setFixedSize(kChoiceWidth, kChoiceHeight);
        button->setFont(cardpaint::emojiFont(button->font(), kChoiceEmojiSize));
        button->setCursor(Qt::PointingHandCursor);
        // The handler reads the row at click time, when it holds all the buttons, though it is
        // still being filled here.
        connect(button, &QPushButton::clicked, this, [key, button, current, row] {
            *current = key;
            // A click on the checked button has just unchecked it, and this loop checks it again,
            // so one button stays chosen. setChecked() does not emit clicked, so the handler does
            // not call itself.
            for (QPushButton *other : std::as_const(*row))
                other->setChecked(other == button);
        });
        row->append(button);
        line->addWidget(button);
    }
    line->addStretch();
    return line;
}

QHBoxLayout *DiaryEditorDialog::buttonRow()
{
    auto *row = new QHBoxLayout;
    if (editing()) {
        auto *remove = new QPushButton(QStringLiteral("删除"));
        remove->setObjectName(QStringLiteral("diaryDeleteButton"));
        remove->setAutoDefault(false);
        connect(remove, &QPushButton::clicked, this, &DiaryEditorDialog::deleteRequested);
        row->addWidget(remove);
    }
    // The stretch keeps delete at the left edge and pushes cancel and save to the right, also when
    // there is no delete button.
    row->addStretch();
    auto *cancel = new QPushButton(QStringLiteral("取消"));
    cancel->setObjectName(QStringLiteral("diaryCancelButton"));
    cancel->setAutoDefault(false);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    auto *save = new QPushButton(QStringLiteral("保存"));
    save->setObjectName(QStringLiteral("diarySaveButton"));
    // Enter in the title field therefore asks to save, while in the text field it starts a new
    // line.
    save->setDefault(true);
    connect(save, &QPushButton::clicked, this, &DiaryEditorDialog::saveRequested);
    row->addWidget(cancel);
    row->addWidget(save);
    return row;
}
