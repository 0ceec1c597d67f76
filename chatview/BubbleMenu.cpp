#include "chatview/BubbleMenu.h"

#include "chatview/CardRules.h"
#include "core/MessageKind.h"
#include "core/Palette.h"

#include <QFileInfo>

namespace bubblemenu {

namespace {

Subject subject(MessageKind kind, const QString &content, const QString &sentName = QString())
{
    return {messagekind::name(kind), content, sentName};
}

} // namespace

Subject subjectOf(const BubbleSpec &message)
{
    using Kind = BubbleSpec::Kind;
    switch (message.kind) {
    case Kind::Text:
    case Kind::Emoji:
        return subject(MessageKind::Text, message.text);
    case Kind::LocalImage:
    case Kind::RemoteImage:
        // Saved under the name it was sent with, not the name of the copy kept here.
        return subject(MessageKind::Image, message.imagePath,
                       QFileInfo(messagekind::fileName(message.content)).fileName());
    case Kind::Voice:
        return subject(MessageKind::Audio, message.voiceSource);
    case Kind::Chain:
        return subject(MessageKind::Chain, cards::chainSummary(cards::chainOf(message.cardJson)));
    case Kind::Checkin:
        return subject(MessageKind::Checkin, messagekind::textOf(MessageKind::Checkin, QString()));
    case Kind::File: {
        const QString own = message.isSelf ? messagekind::ownFilePath(message.content) : QString();
        if (!own.isEmpty())
            return subject(MessageKind::File, own, message.text);
        // A peer's file is its attachment, or a bare name: never a path on this machine.
        const bool attachment = message.content.startsWith(QLatin1Char('{'));
        return subject(MessageKind::File, attachment ? message.content : QString(), message.text);
    }
    default:
        return {};
    }
}

bool offersSaveAs(const QString &msgType, const QString &content)
{
    return messagekind::menuOf(msgType, content).saveAs;
}

bool offersForward(const QString &msgType, const QString &content)
{
    return messagekind::menuOf(msgType, content).forward;
}

QList<Entry> entries(const QString &msgType, bool isSelf, const QString &msgId,
                     const QString &content)
{
    const messagekind::Menu menu = messagekind::menuOf(msgType, content);
    QList<Entry> list;
    if (menu.copy)
        list.append({QStringLiteral("复制"), QStringLiteral("copy")});
    list.append({QStringLiteral("回复"), QStringLiteral("reply")});
    if (menu.forward)
        list.append({QStringLiteral("转发"), QStringLiteral("forward")});
    list.append({QStringLiteral("存备忘录"), QStringLiteral("memo")});
    list.append({QStringLiteral("多选"), QStringLiteral("multiselect")});
    if (menu.saveAs)
        list.append({QStringLiteral("另存为"), QStringLiteral("saveas")});
    list.append(Entry());
    if (isSelf && !msgId.isEmpty())
        list.append({QStringLiteral("撤回"), QStringLiteral("recall")});
    list.append({QStringLiteral("删除"), QStringLiteral("delete")});
    return list;
}

QString styleSheet()
{
    return palette::sheet(palette::kDarkMenuSheet);
}

} // namespace bubblemenu
