#include "chatview/BubbleMenu.h"

#include "core/Palette.h"

#include <QFileInfo>
#include <QStringList>

namespace bubblemenu {

bool offersSaveAs(const QString &msgType, const QString &content)
{
    static const QStringList kMediaKinds = {QStringLiteral("image"), QStringLiteral("audio"),
                                            QStringLiteral("video"), QStringLiteral("file")};
    if (kMediaKinds.contains(msgType))
        return true;
    return QFileInfo(content).isFile() || content.startsWith(QLatin1Char('{')) ||
           content.startsWith(QLatin1String("http://")) ||
           content.startsWith(QLatin1String("https://"));
}

bool offersForward(const QString &msgType, const QString &content)
{
    if (msgType == QLatin1String("text"))
        return true;
    return msgType == QLatin1String("image") && QFileInfo(content).isFile();
}

QList<Entry> entries(const QString &msgType, bool isSelf, const QString &msgId,
                     const QString &content)
{
    QList<Entry> list;
    if (msgType == QLatin1String("text"))
        list.append({QStringLiteral("复制"), QStringLiteral("copy")});
    list.append({QStringLiteral("回复"), QStringLiteral("reply")});
    if (offersForward(msgType, content))
        list.append({QStringLiteral("转发"), QStringLiteral("forward")});
    list.append({QStringLiteral("存备忘录"), QStringLiteral("memo")});
    list.append({QStringLiteral("多选"), QStringLiteral("multiselect")});
    if (offersSaveAs(msgType, content))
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
