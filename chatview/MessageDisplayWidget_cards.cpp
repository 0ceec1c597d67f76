/*
 * Builds chain and check-in cards as styled widgets and puts them in the transcript. The card JSON
 * is parsed into a struct, and a file-local builder lays out its labels, fixes the width and then
 * freezes the height. The member function adds the menu and the click filter and passes the card
 * to addCardRow(), which adds sender name and avatar. The builder has to finish first, because
 * addCardRow() sizes the column and the row from the card's own width and height.
 */
#include "chatview/MessageDisplayWidget.h"

#include "chatview/BubbleRow.h"
#include "chatview/CardClickFilter.h"
#include "chatview/CardRules.h"
#include "core/Palette.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// The object names double as the id selectors in makeCard()'s style sheet, so they must stay valid
// selector names.
const char *const kChainCardName = "chainCard";
const char *const kCheckinCardName = "checkinCard";

// Elided widths are measured with the font a label has before any style sheet applies.
QString elided(const QString &text, int width)
{
    const QLabel fresh;
    return fresh.fontMetrics().elidedText(text, Qt::ElideRight, width);
}

// The sheet goes through palette::sheet() because names such as $cardText mean nothing to Qt's
// style sheet parser.
QLabel *cardLabel(const QString &text, const char *styleSheet)
{
    auto *label = new QLabel(text);
    label->setStyleSheet(palette::sheet(styleSheet));
    return label;
}

// The tile's declarations hold for the card alone, so its border does not frame every label.
QWidget *makeCard(const char *objectName, const QString &declarations)
{
    auto *card = new QWidget;
    card->setObjectName(QLatin1String(objectName));
    card->setAttribute(Qt::WA_StyledBackground, true);
    card->setCursor(Qt::PointingHandCursor);
    // For "chainCard" the result starts with "#chainCard {". Both markers are filled in one arg()
    // call, so a percent sign in the declarations is not taken for a marker.
    card->setStyleSheet(QStringLiteral("#%1 { %2 }").arg(QLatin1String(objectName), declarations));
    return card;
}

// Call this last, with the width set and all labels in the layout: a label added afterwards would
// be squeezed into the frozen height.
void fixHeightToContents(QWidget *card)
{
    // Style sheet fonts take effect on polishing. A hint read earlier would measure the labels in
    // their default font.
    card->ensurePolished();
    card->setFixedHeight(card->sizeHint().height());
}

QWidget *buildChainCard(const cards::Chain &chain)
{
    QWidget *card =
        makeCard(kChainCardName, palette::sheet("background-color: $card; border: 1px solid "
                                                "rgba(0,0,0,0.06); border-radius: 10px;"));
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 10, 12, 8);
    layout->setSpacing(3);

    auto *header = new QHBoxLayout;
    header->setSpacing(6);
    QLabel *icon =
        cardLabel(QStringLiteral("\U0001F4CB"), "font-size: 13px; background: transparent;");
    icon->setFixedWidth(18);
    header->addWidget(icon);
    // The stretch of 1 gives the title the width that the 18 px icon and the 6 px gap leave over.
    header->addWidget(cardLabel(elided(chain.title, cards::kChainTitleElide),
                                "color: $cardText; font-size: 13px; font-weight: 600; "
                                "background: transparent;"),
                      1);
    // Adding the header to the card's layout is also what makes its labels children of the card.
    layout->addLayout(header);

    for (const QString &item : chain.items) {
        layout->addWidget(cardLabel(elided(item, cards::kChainItemElide),
                                    "color: $cardText; font-size: 12px; background: transparent;"));
    }
    // A chain without items gets no divider, so the hint follows the header directly.
    if (!chain.items.isEmpty()) {
        layout->addSpacing(3);
        auto *divider = new QWidget;
        divider->setAttribute(Qt::WA_StyledBackground, true);
        divider->setFixedHeight(1);
        divider->setStyleSheet(QStringLiteral("background: rgba(0,0,0,0.08);"));
        layout->addWidget(divider);
        layout->addSpacing(3);
    }
    layout->addWidget(cardLabel(QStringLiteral("点击接龙"),
                                "color: $cardHint; font-size: 11px; background: transparent;"));

    card->setFixedWidth(cards::kChainWidth);
    fixHeightToContents(card);
    return card;
}

// Lays the icon beside a column of title and subtitle. Margins (14 + 14), icon (28) and gap (10)
// take 66 px of the card's width, and the text column gets the rest through its stretch.
QWidget *buildCheckinCard(const cards::Checkin &checkin)
{
    QWidget *card =
        makeCard(kCheckinCardName, palette::sheet("background-color: $card; border: 1px solid "
                                                  "rgba(7,193,96,0.35); border-radius: 16px;"));
    auto *layout = new QHBoxLayout(card);
    layout->setContentsMargins(14, 12, 14, 12);
    layout->setSpacing(10);

    QLabel *icon = cardLabel(QStringLiteral("✅"), "font-size: 22px; background: transparent;");
    icon->setFixedSize(28, 28);
    icon->setAlignment(Qt::AlignCenter);
    layout->addWidget(icon);

    auto *text = new QVBoxLayout;
    text->setSpacing(2);
    text->addWidget(cardLabel(QStringLiteral("打卡"),
                              "color: $cardText; font-size: 15px; "
                              "font-weight: 700; background: transparent;"));
    text->addWidget(cardLabel(elided(cards::checkinSubtitle(checkin), cards::kCheckinSubtitleElide),
                              "color: $cardHint; font-size: 12px; background: transparent;"));
    layout->addLayout(text, 1);

    card->setFixedWidth(cards::kCheckinWidth);
    fixHeightToContents(card);
    return card;
}

} // namespace

void MessageDisplayWidget::addChainCard(const BubbleSpec &rowSpec)
{
    const cards::Chain chain = cards::chainOf(rowSpec.cardJson);
    QWidget *card = buildChainCard(chain);
    // The menu is given the readable summary, while a click below passes on the raw JSON.
    installBubbleMenu(card, rowSpec.msgId, cards::chainSummary(chain), rowSpec.isSelf,
                      QStringLiteral("chain"));
    // The lambda keeps its own copy of the JSON, since rowSpec is a reference that may be gone
    // when the click comes.
    card->installEventFilter(new CardClickFilter(
        [this, rawJson = rowSpec.cardJson] { emit chainCardClicked(rawJson); }, this));
    addCardRow(card, rowSpec);
}

void MessageDisplayWidget::addCheckinCard(const BubbleSpec &rowSpec)
{
    const cards::Checkin checkin = cards::checkinOf(rowSpec.cardJson);
    QWidget *card = buildCheckinCard(checkin);
    installBubbleMenu(card, rowSpec.msgId, QStringLiteral("[打卡]"), rowSpec.isSelf,
                      QStringLiteral("checkin"));
    // Here the parsed date alone goes out with the click, not the whole JSON as for a chain.
    card->installEventFilter(
        new CardClickFilter([this, date = checkin.date] { emit checkinCardClicked(date); }, this));
    addCardRow(card, rowSpec);
}

void MessageDisplayWidget::addCardRow(QWidget *card, const BubbleSpec &rowSpec)
{
    QWidget *column = bubblerow::makeColumn(cards::kColumnSpacing);
    // The name label is left out for the user's own cards and when no sender name is known.
    if (!rowSpec.isSelf && !rowSpec.senderName.isEmpty()) {
        QLabel *name = bubblerow::makeSenderLabel(rowSpec.senderName);
        column->layout()->addWidget(name);
        column->layout()->setAlignment(name, Qt::AlignLeft);
    }
    column->layout()->addWidget(card);
    // setFixedWidth() resizes a widget at once, so width() holds the card's final width although
    // it was never shown. The size hint is the fallback for a card of zero width.
    column->setFixedWidth(card->width() > 0 ? card->width() : card->sizeHint().width());

    QLabel *avatar = createAvatarLabel(rowSpec);
    QWidget *row = bubblerow::makeRow(column, avatar, rowSpec.isSelf, rowSpec.msgId);
    const int cardHeight = card->height() > 0 ? card->height() : card->sizeHint().height();
    // The row layout's hint is read only after column and avatar are in it, so the height can
    // allow for both.
    row->setFixedHeight(cards::cardRowHeight(cardHeight, rowSpec.isSelf, rowSpec.senderName,
                                             row->layout()->sizeHint().height()));
    addMessageRow(row, rowSpec);
}
