#pragma once

#include <QString>

class MessageDisplayWidget;
class QEvent;
class QLabel;
class QObject;
class QWidget;

// The small coloured pill of voice and call-record rows: a mark and a text, the mark first on
// a peer's row and last on the user's own.
namespace mediapill {

QWidget *makePill(bool isSelf, QWidget *mark, QLabel *text, int textStretch);

// White text on the pill, at the given pixel size.
QLabel *makeLabel(const QString &text, int fontSize);

// The pills' click filters act on a left press, for the view that holds the watched pill.
bool isLeftPress(const QEvent *event);
MessageDisplayWidget *enclosingView(QObject *watched);

} // namespace mediapill
