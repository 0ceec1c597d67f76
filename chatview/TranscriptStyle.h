#pragma once

#include <QColor>
#include <QFont>

// Fonts, margins and colours the transcript's rows are laid out and painted with.
namespace transcriptstyle {

constexpr int kColumnMargin = 20; // left and right of every row
constexpr int kColumnTop = 20;
constexpr int kColumnBottom = 10;
constexpr int kRowSpacing = 4;    // between rows
constexpr int kRowMarginH = 12;
constexpr int kRowGap = 8;        // between avatar, bubble and failure mark
constexpr int kBubblePadH = 16;
constexpr int kBubblePadV = 10;
constexpr int kBubbleRadius = 10;
constexpr int kBubbleTailRadius = 4;
constexpr int kQuotePadH = 8;
constexpr int kQuotePadV = 5;
constexpr int kQuoteLineGap = 2;
constexpr int kQuoteRadius = 8;
constexpr int kPillPadH = 12;
constexpr int kPillGap = 6;
constexpr int kPillRadius = 8;
constexpr int kCallIconSize = 16;
constexpr int kChainPadH = 12;
constexpr int kChainPadTop = 10;
constexpr int kChainPadBottom = 8;
constexpr int kCardLineGap = 3;
constexpr int kChainIconWidth = 18;
constexpr int kCheckinPad = 12;
constexpr int kCheckinPadH = 14;
constexpr int kCheckinIconSize = 28;
constexpr int kSeparatorPadTop = 10;
constexpr int kSeparatorPadBottom = 5;
constexpr int kTipPadH = 12;
constexpr int kTipPadV = 4;
constexpr int kFailureMarkSize = 16;
constexpr int kSenderIndent = 6; // the name label's padding and frame

// The application's font at that pixel size.
QFont pixelFont(int pixels, int weight = QFont::Normal);
QFont messageFont();
QFont quoteNameFont();
QFont quoteTextFont();
QFont cardTitleFont();
QFont checkinTitleFont();

QColor color(const char *paletteColor);

} // namespace transcriptstyle
