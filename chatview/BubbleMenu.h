#pragma once

#include "chatview/BubbleSpec.h"
#include "core/Records.h"

#include <QList>
#include <QString>

// The entries of a bubble's context menu, decided from what the bubble knows of its message and
// the kind table (messagekind::menuOf).
namespace bubblemenu {

struct Entry
{
    QString text; // empty for the separator
    QString
        action; // "copy", "reply", "forward", "memo", "multiselect", "saveas", "recall", "delete"

    bool isSeparator() const { return text.isEmpty(); }
    bool operator==(const Entry &other) const
    {
        return text == other.text && action == other.action;
    }
};

// What a bubble's menu hands on: the message's kind, the content its actions use (the text, a
// picture's local file, a file's attachment, a card's summary) and the name a file was sent under.
struct Subject
{
    // A row without a bubble has nothing to hand on: a tip's menu is empty.
    MessageKind kind = MessageKind::Tip;
    QString content;
    QString sentName;
};
// Empty for the rows without a menu.
Subject subjectOf(const BubbleSpec &message);

// "另存为" for media kinds, and for any other kind only when the content looks like an attachment
// JSON or a web address: a text naming a local file is no file to save.
bool offersSaveAs(MessageKind kind, const QString &content);

// "转发" only where the message can be sent again as the same kind: a text, a picture whose
// file is here, a file the server or this machine still has.
bool offersForward(MessageKind kind, const QString &content);

// "撤回" only on a message the service accepted from the user: an own row with an id that neither
// failed nor waits for the IM layer's answer.
bool offersRecall(const BubbleSpec &message);

// An own file that failed for its size never left this machine: nobody can be answered on it,
// and it cannot be sent on.
bool leftHere(const BubbleSpec &message);

// `recallable`: offersRecall of the message; `stayedHere`: leftHere of it, which drops "回复"
// and "转发".
QList<Entry> entries(MessageKind kind, bool recallable, const QString &msgId,
                     const QString &content, bool stayedHere = false);

// The failure or pending mark's tooltip: "发送中" while the answer is awaited; for a failed file
// over the size limit the reason, else "发送失败".
QString markToolTip(const BubbleSpec &message);

QString styleSheet();

} // namespace bubblemenu
