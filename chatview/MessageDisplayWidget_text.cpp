/*
 * Builds the transcript rows for text and lone-emoji messages, with an optional quoted reply above
 * the text. appendText turns away blank content and calls addTextBubble between beginAppend and
 * afterAppend; addTextBubble puts sender name, bubble and avatar into a row and passes it to
 * addMessageRow. Sizes are worked out here and fixed on the widgets: the text first, then the
 * bubble around it, then the column and the row. Each step uses the size from the one before, so
 * their order matters.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/BubbleRules.h"
#include "chatview/EmojiTable.h"
#include "chatview/QuoteBlock.h"
#include "core/Palette.h"

#include <QDebug>
#include <QLabel>
#include <QPixmap>
#include <QTextDocument>
#include <QTextEdit>
#include <QVBoxLayout>
#include <QtMath>

namespace {

const char *const kBubbleName = "textBubble";

// The 4px corner marks the speaker's side: bottom right for own messages, bottom left for the
// peer's. Only the peer's bubble has a border; a lone emoji has neither fill nor border.
QString bubbleDeclarations(bool isSelf, bool loneEmoji)
{
    if (loneEmoji)
        return QStringLiteral("background: transparent; border: none;");
    if (isSelf) {
        return QStringLiteral("background-color: %1;border-top-left-radius: 10px;"
                              "border-top-right-radius: 10px;border-bottom-left-radius: 10px;"
                              "border-bottom-right-radius: 4px;")
            .arg(QLatin1String(palette::kAccent));
    }
    return QStringLiteral("background-color: %1;border: 1px solid %2;border-top-left-radius: 10px;"
                          "border-top-right-radius: 10px;border-bottom-left-radius: 4px;"
                          "border-bottom-right-radius: 10px;")
        .arg(QLatin1String(palette::kField), QLatin1String(palette::kSeparator));
}

// The declarations hold for the bubble alone: left unscoped, the peer's border would also frame
// the quote block and its labels and cut the end off the quoted text.
QString bubbleStyle(bool isSelf, bool loneEmoji)
{
    // A lone emoji gives "#textBubble { background: transparent; border: none; }".
    return QStringLiteral("#%1 { %2 }")
        .arg(QLatin1String(kBubbleName), bubbleDeclarations(isSelf, loneEmoji));
}

// When no picture loads for the code, the content itself is shown as text, so the bubble is not
// left blank. The label keeps the same square size either way.
QLabel *makeLoneEmojiLabel(const QString &content)
{
    auto *label = new QLabel;
    const QPixmap picture(emojiPathForCode(content.trimmed()));
    if (picture.isNull()) {
        label->setText(content);
    } else {
        label->setPixmap(picture.scaled(bubble::loneEmojiPictureSize(picture.size()),
                                        Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
    }
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("background: transparent; border: none;"));
    label->setFixedSize(bubble::kLoneEmojiSize, bubble::kLoneEmojiSize);
    return label;
}

QTextEdit *makeTextArea(const QString &content)
{
    auto *text = new QTextEdit;
    // setPlainText shows tags typed in a message as they were typed; only content with an emoji
    // code goes through HTML, which the inline pictures need.
    if (containsEmojiCode(content))
        text->setHtml(emojiTextToHtml(content, bubble::kInlineEmojiSize));
    else
        text->setPlainText(content);
    text->setReadOnly(true);
    // The right-click goes on to the bubble, whose menu is the message's.
    text->setContextMenuPolicy(Qt::NoContextMenu);
    text->setFrameShape(QFrame::NoFrame);
    // With both bars off, the area has to be as large as its text, which fitTextArea sees to.
    text->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    text->document()->setDocumentMargin(0);
    // Lines may break inside a word too, so a long link or number does not run past the width
    // limit.
    text->setWordWrapMode(QTextOption::WrapAnywhere);
    text->setStyleSheet(
        QStringLiteral("QTextEdit { color: %1; font-size: 13px; font-family: '%2'; "
                       "background: transparent; border: none; }")
            .arg(QLatin1String(palette::kText), QLatin1String(palette::kFontFamily)));
    // The style sheet's font must reach the document before it is measured.
    text->ensurePolished();
    return text;
}

// Fixes the text area to its wrapped size; returns (text width, text height).
QSize fitTextArea(QTextEdit *text)
{
    QTextDocument *document = text->document();
    // Laid out first at the widest allowed, so that idealWidth tells how much of it the lines use,
    // then again at the chosen width, because the height depends on where the lines break.
    document->setTextWidth(bubble::kTextWidthLimit);
    const int width = bubble::textWidth(document->idealWidth());
    document->setTextWidth(width);
    // Rounded up: a height of 33.2 becomes 34, as 33 would clip the last line.
    const int height = qCeil(document->size().height());
    // The extra goes to the widget alone; the returned width is without it, and bubbleWidth starts
    // from that.
    text->setFixedSize(width + bubble::kTextAreaExtra, height);
    return {width, height};
}

} // namespace

void MessageDisplayWidget::appendText(const BubbleSpec &rowSpec)
{
    // Trimming serves this test alone: the text goes on to the bubble with its blanks.
    if (rowSpec.text.trimmed().isEmpty()) {
        qDebug().noquote() << "[MessageDisplay] 跳过空内容消息";
        return;
    }
    qDebug().noquote() << "[MessageDisplay] appendMessage content:" << rowSpec.text.left(50)
                       << "isSelf:" << (rowSpec.isSelf ? "true" : "false");
    beginAppend(rowSpec.time);
    addTextBubble(rowSpec);
    afterAppend(rowSpec.isSelf);
}

void MessageDisplayWidget::addTextBubble(const BubbleSpec &rowSpec)
{
    const QString &content = rowSpec.text;
    QWidget *column = bubblerow::makeColumn(4);
    if (!rowSpec.isSelf && !rowSpec.senderName.isEmpty()) {
        QLabel *name = bubblerow::makeSenderLabel(rowSpec.senderName);
        column->layout()->addWidget(name);
        column->layout()->setAlignment(name, Qt::AlignLeft);
    }

    const bool loneEmoji = rowSpec.kind == BubbleSpec::Kind::Emoji;
    auto *bubbleWidget = new QWidget;
    // Has to be the name bubbleStyle puts in its selector, or the declarations would not reach the
    // bubble.
    bubbleWidget->setObjectName(QLatin1String(kBubbleName));
    bubbleWidget->setStyleSheet(bubbleStyle(rowSpec.isSelf, loneEmoji));
    // A lone emoji gets the menu of a text as well, so its code can be handled like any other
    // content.
    installBubbleMenu(bubbleWidget, rowSpec.msgId, content, rowSpec.isSelf, QStringLiteral("text"));
    auto *bubbleLayout = new QVBoxLayout(bubbleWidget);
    bubbleLayout->setContentsMargins(16, 10, 16, 10);
    bubbleLayout->setSpacing(0);

    if (loneEmoji) {
        // Replaces the text margins set above: the label is as large as the fixed bubble, so
        // margins would leave it too little room.
        bubbleLayout->setContentsMargins(0, 0, 0, 0);
        bubbleLayout->addWidget(makeLoneEmojiLabel(content));
        bubbleWidget->setFixedSize(bubble::kLoneEmojiSize, bubble::kLoneEmojiSize);
        column->setFixedWidth(bubble::kLoneEmojiSize);
        column->layout()->addWidget(bubbleWidget);
    } else {
        int quoteWidth = 0;
        int quoteHeight = 0;
        const bool hasQuote = bubble::quoteOf(rowSpec.reply).shown;
        if (hasQuote) {
            QWidget *quote = buildQuoteBlock(rowSpec.reply, rowSpec.isSelf, &quoteWidth);
            bubbleLayout->addWidget(quote);
            bubbleLayout->addSpacing(bubble::kQuoteSpacing);
            // Measured once it sits in the bubble, with its labels' style sheets applied.
            quote->ensurePolished();
            quoteHeight = quote->sizeHint().height();
        }
        QTextEdit *text = makeTextArea(content);
        bubbleLayout->addWidget(text);
        column->layout()->addWidget(bubbleWidget);
        // Comes before the bubble is sized, since the bubble's width and height are worked out
        // from the text's and the quote's together.
        const QSize textSize = fitTextArea(text);
        const int width = bubble::bubbleWidth(textSize.width(), quoteWidth);
        bubbleWidget->setFixedSize(width,
                                   bubble::bubbleHeight(textSize.height(), hasQuote, quoteHeight));
        column->setFixedWidth(width);
    }

    QLabel *avatar = createAvatarLabel(rowSpec);
    QWidget *row = bubblerow::makeRow(column, avatar, rowSpec.isSelf, rowSpec.msgId);
    // setFixedSize has already resized the bubble, so height() gives its final height although no
    // layout has run yet.
    row->setFixedHeight(bubble::textRowHeight(bubbleWidget->height(), !rowSpec.senderName.isEmpty(),
                                              row->layout()->sizeHint().height()));
    addMessageRow(row, rowSpec);
}

// Sets *width, which must not be null, to the block's fixed width; addTextBubble needs it to size
// the bubble. Whether the quote is to be shown is not checked here: addTextBubble asks quoteOf
// first.
QWidget *MessageDisplayWidget::buildQuoteBlock(const QJsonObject &reply, bool isSelf, int *width)
{
    const bubble::Quote quote = bubble::quoteOf(reply);
    auto *block = new QuoteBlock;
    // Scoped to the QuoteBlock class, so the labels inside do not take on the fill and the
    // rounding.
    block->setStyleSheet(QStringLiteral("QuoteBlock { background: %1; border-radius: 8px; }")
                             .arg(isSelf ? QStringLiteral("rgba(0,0,0,0.18)")
                                         : QStringLiteral("rgba(255,255,255,0.07)")));
    auto *layout = new QVBoxLayout(block);
    layout->setContentsMargins(8, 5, 8, 5);
    layout->setSpacing(2);

    auto *nameLabel = new QLabel(quote.name);
    nameLabel->setStyleSheet(
        QStringLiteral("color: %1; font-size: 11px; font-weight: 600; background: transparent;")
            .arg(isSelf ? QStringLiteral("rgba(255,255,255,0.90)")
                        : QLatin1String(palette::kQuoteNamePeer)));
    auto *textLabel = new QLabel;
    // Measured with the font of a label before its style sheet applies.
    const QFontMetrics metrics = textLabel->fontMetrics();
    // The block's width is later taken from this shortened text, so it is sized for what is shown
    // and not for the full quote.
    const QString elided = metrics.elidedText(quote.text, Qt::ElideRight, bubble::kQuoteElideWidth);
    textLabel->setText(elided);
    textLabel->setStyleSheet(
        QStringLiteral("color: rgba(255,255,255,0.60); font-size: 12px; background: transparent;"));
    layout->addWidget(nameLabel);
    layout->addWidget(textLabel);

    *width = bubble::quoteWidth(metrics.horizontalAdvance(elided),
                                metrics.horizontalAdvance(quote.name));
    block->setFixedWidth(*width);
    // The id is copied into the handler, since quote ends with this call while the block can be
    // clicked much later.
    connect(block, &QuoteBlock::clicked, this,
            [this, quotedId = quote.msgId] { emit replyQuoteClicked(quotedId); });
    return block;
}

// Changes a label that is already there: where taggedLabel finds none, nothing is added. An empty
// name keeps the old one, and the row's fixed sizes stay as they were.
void MessageDisplayWidget::updateSenderName(const QString &msgId, const QString &name)
{
    if (name.isEmpty())
        return;
    if (QLabel *label = taggedLabel(msgId, "senderLabel"))
        label->setText(name);
}
