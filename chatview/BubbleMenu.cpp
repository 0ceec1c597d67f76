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
    return QStringLiteral("\n            QMenu { background-color: %1; border: 1px solid "
                          "rgba(255,255,255,0.1); border-radius: 8px; padding: 4px; }\n"
                          "            QMenu::item { color: %2; font-size: 12px; padding: 8px "
                          "24px; border-radius: 4px; }\n"
                          "            QMenu::item:selected { background-color: "
                          "rgba(77,124,255,0.12); }\n"
                          "            QMenu::separator { height: 1px; background: "
                          "rgba(255,255,255,0.08); margin: 4px 8px; }\n        ")
        .arg(QLatin1String(palette::kField), QLatin1String(palette::kText));
}

} // namespace bubblemenu
