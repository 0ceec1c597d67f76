#pragma once

#include <QString>

class QLabel;
class QWidget;

// The widgets every bubble row of the transcript is made of: avatar, sender name, the column
// that holds the bubble, and the row that puts them on the user's or the peer's side.
namespace bubblerow {

// 32 × 32, rounded, with its one-character placeholder until a picture arrives.
QLabel *makeAvatarLabel();

QLabel *makeSenderLabel(const QString &name);

// A transparent column with a vertical layout without margins.
QWidget *makeColumn(int spacing);

// Own rows: stretch, content, avatar (hugging the right edge); peers': avatar, content, stretch.
// Carries "msgId" (when non-empty) and "isSelf", the properties the lookups by id rely on.
QWidget *makeRow(QWidget *content, QLabel *avatar, bool isSelf, const QString &msgId);

// The object name of the failure mark.
inline constexpr char kFailureMarkName[] = "sendFailureMark";
// Puts the red failure mark, tool tip "发送失败", on the bubble's outer side of an own row made
// by makeRow, or takes it away. Rows of peers never carry it.
void setFailureMark(QWidget *row, bool failed);
bool hasFailureMark(const QWidget *row);

} // namespace bubblerow
