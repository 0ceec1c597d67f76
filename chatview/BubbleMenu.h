#pragma once

#include <QList>
#include <QString>

// The entries of a bubble's context menu, decided from what the bubble knows of its message.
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

// "另存为" for media kinds, and for any other kind only when the content is an existing local
// file or looks like an attachment JSON or a web address.
bool offersSaveAs(const QString &msgType, const QString &content);

// "转发" only where the message can be sent again as the same kind: a text, or an image whose
// picture is a local file.
bool offersForward(const QString &msgType, const QString &content);

QList<Entry> entries(const QString &msgType, bool isSelf, const QString &msgId,
                     const QString &content);

QString styleSheet();

} // namespace bubblemenu
