/*
 * Decides which entries a bubble's context menu offers and what the tooltip of its mark says. What
 * a kind permits comes from messagekind::menuOf, while the message's state comes from the
 * BubbleSpec. entries does not see the spec, so the caller passes in the results of offersRecall
 * and leftHere.
 */
#include "chatview/BubbleMenu.h"

#include "chatview/BubbleKinds.h"
#include "core/FileLimit.h"
#include "core/MessageKind.h"
#include "core/Palette.h"

namespace bubblemenu {

Subject subjectOf(const BubbleSpec &message)
{
    return bubblekinds::subjectOf(message);
}

bool offersSaveAs(MessageKind kind, const QString &content)
{
    return messagekind::menuOf(kind, content).saveAs;
}

bool offersForward(MessageKind kind, const QString &content)
{
    return messagekind::menuOf(kind, content).forward;
}

bool offersRecall(const BubbleSpec &message)
{
    return message.isSelf && !message.msgId.isEmpty() && !message.failed && !message.pending;
}

bool leftHere(const BubbleSpec &message)
{
    return message.isSelf && message.failed && message.kind == BubbleSpec::Kind::File &&
           filelimit::tooLarge(message.fileSize);
}

// The order of the appends is the order of the menu.
QList<Entry> entries(MessageKind kind, bool recallable, const QString &msgId,
                     const QString &content, bool stayedHere)
{
    const messagekind::Menu menu = messagekind::menuOf(kind, content);
    QList<Entry> list;
    if (menu.copy)
        list.append({QStringLiteral("复制"), QStringLiteral("copy")});
    if (!stayedHere)
        list.append({QStringLiteral("回复"), QStringLiteral("reply")});
    if (menu.forward && !stayedHere)
        list.append({QStringLiteral("转发"), QStringLiteral("forward")});
    list.append({QStringLiteral("存备忘录"), QStringLiteral("memo")});
    list.append({QStringLiteral("多选"), QStringLiteral("multiselect")});
    if (menu.saveAs)
        list.append({QStringLiteral("另存为"), QStringLiteral("saveas")});
    // A default Entry has an empty text, which isSeparator takes as the separator. The delete
    // entry is appended unconditionally, so the separator is never last.
    list.append(Entry());
    if (recallable && !msgId.isEmpty())
        list.append({QStringLiteral("撤回"), QStringLiteral("recall")});
    list.append({QStringLiteral("删除"), QStringLiteral("delete")});
    return list;
}

QString markToolTip(const BubbleSpec &message)
{
    // Whatever has not failed counts as pending, so this suits only rows that carry a mark.
    if (!message.failed)
        return QStringLiteral("发送中");
    if (message.kind == BubbleSpec::Kind::File && filelimit::tooLarge(message.fileSize))
        return filelimit::tooLargeText();
    return QStringLiteral("发送失败");
}

QString styleSheet()
{
    return palette::sheet(palette::kDarkMenuSheet);
}

} // namespace bubblemenu
