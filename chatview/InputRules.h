#pragma once

#include <QString>
#include <QStringList>
#include <Qt>

class QImage;
class QMimeData;
class QVariant;

// What the chat input box does with a key, decided without widgets.
namespace inputrules {

enum class EnterOutcome {
    Send,          // the user asked to send
    InsertNewline, // the box inserts a line break itself
    EditorDefault, // the key goes on to the editor, which starts a new line
};

// Return or Enter (keypad too) under the "send/withEnter" setting, read as given (absent means
// true). Only Shift and Ctrl change the outcome.
EnterOutcome enterOutcome(const QVariant &sendWithEnter, Qt::KeyboardModifiers modifiers);

// The typed text asks for the @-member picker: "@" or its full-width form "＠".
bool isAtText(const QString &text);

// Ctrl+V with no other modifier (the keypad flag aside).
bool isPlainPaste(int key, Qt::KeyboardModifiers modifiers);

// The picture carried by pasted or dropped data; null when there is none or it does not convert.
QImage imageOf(const QMimeData *data);

// The local paths among the URLs of pasted or dropped data, in order.
QStringList localFiles(const QMimeData *data);

} // namespace inputrules
