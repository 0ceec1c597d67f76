#pragma once

#include <QDateTime>
#include <QList>
#include <QPoint>
#include <QSize>
#include <QString>

// What the LAN-room page shows, decided without widgets.
namespace roomrules {

// Two rows further apart than this get a time separator between them.
constexpr qint64 kSeparatorGapMs = 300000;
constexpr int kPictureMaxWidth = 240;
constexpr int kPictureMaxHeight = 320;
// The widest line of a plain text bubble, own and other.
constexpr int kOwnTextLimit = 332;
constexpr int kOtherTextLimit = 330;
constexpr int kTeamNameMaxChars = 30;

// A row at msgMs gets a separator after a row at previousMs (0 before the first row).
bool needsSeparator(qint64 previousMs, qint64 msgMs);
// The separator's text for a row at msgMs, local time, against now.
QString separatorText(qint64 msgMs, const QDateTime &now);

// The sender's name as the row shows it: the nick, "我" for an own row, "?" otherwise.
QString rowName(const QString &nick, bool mine);
// The letter in the avatar circle.
QString avatarLetter(const QString &name);
// An own row named "我" shows no name line.
bool showsNameLine(const QString &name, bool mine);

// The fixed size of a plain text bubble (padding included) from the advance in pixels of each of
// the text's paragraphs and the font's height and leading at 14 px.
QSize textBubbleSize(const QList<int> &paragraphAdvances, int fontHeight, int leading, bool mine);
// Lines of a plain text bubble for that advance.
int textLines(int advance, bool mine);

// A picture's shown size: its own, fitted into 240 × 320 keeping its aspect when larger.
QSize pictureBox(const QSize &picture);

// The header's status line: needs an account, starting, or "N 人在线" counting the user.
QString statusText(bool hasAccount, bool running, int teamMembers, int lanPeers);

// The empty list's hint.
QString emptyHint(bool hasAccount);

// Members menu
QString menuHeader(int members);
QString ownMenuRow(const QString &nickname);
QString memberRow(const QString &nick, const QString &accid);
QString anonymityHint(bool anonymous, const QString &anonNick);
// The menu's top-left corner: below the button's bottom-right corner, pulled left of the right
// edge (the window's, or the screen's when that comes first) when it would pass it.
QPoint menuPosition(const QPoint &buttonBottomRight, int menuWidth, int rightEdge);

} // namespace roomrules
