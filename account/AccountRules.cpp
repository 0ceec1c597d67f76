/*
 * Turns back-end values and typed texts into what the account pages show or send, as free
 * functions that hold no state and touch no widgets. Texts from the back end pass through
 * servertext::name before they are shown, and missing or unknown values fall back to a fixed text,
 * a zero or an empty string instead of an error.
 */
#include "account/AccountRules.h"

#include "core/ServerText.h"

namespace accountrules {

QString currentAccountText(const QString &account)
{
    const QString shown = servertext::name(account);
    return QStringLiteral("当前Nuvarin号：%1")
        .arg(shown.isEmpty() ? QStringLiteral("未设置") : shown);
}

const BindingTexts &bindingTexts(BindingKind kind)
{
    // Static, so the returned reference stays valid for the whole run. The initialisers are
    // positional and must keep the field order of BindingTexts; all fields are plain strings, so
    // the compiler would not notice a swap.
    static const BindingTexts phone{"手机号",       "新手机号",           "绑定手机号",
                                    "请输入手机号", "确定解绑该手机号？", "phone"};
    static const BindingTexts email{"邮箱",       "新邮箱",           "绑定邮箱",
                                    "请输入邮箱", "确定解绑该邮箱？", "email"};
    return kind == BindingKind::Phone ? phone : email;
}

BoundEntry boundEntry(const QJsonObject &entry, BindingKind kind)
{
    BoundEntry bound;
    bound.id = entry.value(QLatin1String("id")).toInt();
    bound.text =
        servertext::name(entry.value(QLatin1String(bindingTexts(kind).entryKey)).toString());
    return bound;
}

QString clientTypeName(int clientType)
{
    switch (clientType) {
    case 1:
        return QStringLiteral("Android");
    case 2:
        return QStringLiteral("iOS");
    case 3:
        return QStringLiteral("Windows");
    case 4:
        return QStringLiteral("Mac");
    case 5:
        return QStringLiteral("Web");
    default:
        return QStringLiteral("未知设备");
    }
}

DeviceRow deviceRow(const QJsonObject &device)
{
    DeviceRow row;
    row.id = device.value(QLatin1String("id")).toInt();
    const QJsonValue present = device.value(QLatin1String("isPresent"));
    // The type is tested first, so a true or a "1" in the JSON does not mark the row as the
    // current device.
    row.current = present.isDouble() && present.toInt() == 1;
    const QString type = clientTypeName(device.value(QLatin1String("clientType")).toInt());
    const QString model = servertext::name(device.value(QLatin1String("model")).toString());
    // The model is the preferred name, with the client type standing in for an empty one. With
    // clientType 3, no model and isPresent 1, the title becomes "Windows  (当前设备)".
    const QString name = model.isEmpty() ? type : model;
    row.title = row.current ? QStringLiteral("%1  (当前设备)").arg(name) : name;
    row.detail = QStringLiteral("%1  %2").arg(
        type, servertext::name(device.value(QLatin1String("sysVersion")).toString()));
    return row;
}

int genderIndex(int gender)
{
    // Values outside the combo's range, such as 3 or -1, become 0, the entry for "not set".
    return gender == 1 || gender == 2 ? gender : 0;
}

QString boundText(bool bound)
{
    return bound ? QStringLiteral("已绑定") : QStringLiteral("未绑定");
}

QStringList shownKeywords(const QStringList &stored)
{
    // mid copes with a shorter list: three stored keywords come back as three, ten are cut to
    // eight.
    return stored.mid(0, kKeywordSlots);
}

QStringList keywordsToSave(const QStringList &typed)
{
    QStringList keywords;
    for (const QString &text : typed) {
        // Blanks close up instead of leaving gaps: " a ", "" and "b" are saved as "a" and "b", so
        // "b" moves up to the second edit when the list is shown again.
        const QString keyword = text.trimmed();
        if (!keyword.isEmpty())
            keywords.append(keyword);
    }
    return keywords;
}

QString passwordProblem(const QString &oldPassword, const QString &newPassword,
                        const QString &confirmation)
{
    // The first problem found wins, in the order of the checks. The passwords are not trimmed, so
    // blanks count as part of them, and a new password equal to the old one is accepted here.
    if (oldPassword.isEmpty())
        return QStringLiteral("请输入旧密码");
    if (newPassword.isEmpty())
        return QStringLiteral("请输入新密码");
    if (confirmation != newPassword)
        return QStringLiteral("两次输入的新密码不一致");
    return QString();
}

} // namespace accountrules
