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

} // namespace bubblerow
