/*
 * Holds the fixed menu table and the small decisions about text and values that the pages rely on,
 * as functions that keep no state beyond two constant tables. A menu row carries a tag, and
 * itemFor turns such a tag into the item whose page opens. The card functions pass back-end text
 * through servertext::name first and choose their fallback from its result.
 */
#include "account/SettingsRules.h"

#include "core/ServerText.h"

#include <QHash>

namespace settingsrules {

const QList<MenuRow> &meMenu()
{
    // Built on the first call and kept, so the returned reference stays valid. Rows of a group
    // stand together, and the last row of each group has no divider. Tags must match the keys in
    // itemFor exactly; "member_center" has no key there and would give Item::Pending.
    static const QList<MenuRow> rows = {
        {"会员中心", "member_center", 1, false},    {"实名认证", "real_name_auth", 2, true},
        {"我的二维码", "my_qrcode", 2, true},       {"Nuvarin号设置", "set_account", 2, true},
        {"账号绑定", "bind_manage", 2, true},       {"设备管理", "device_manage", 2, false},
        {"修改密码", "change_password", 3, true},   {"消息通知", "message_notice", 3, true},
        {"通用设置", "general_setting", 3, true},   {"聊天背景", "chat_background", 3, true},
        {"PC自动化助手", "pc_automation", 3, true}, {"青少年模式", "teen_mode", 3, false},
        {"意见反馈", "feedback", 4, true},          {"客服", "customer_service", 4, true},
        {"关于Nuvarin", "about", 4, false},         {"账号注销", "delete_account", 5, false},
    };
    return rows;
}

QString cardName(const QString &nickname)
{
    const QString shown = servertext::name(nickname);
    // Tested after the conversion, so a nickname that comes out empty also gets the fallback.
    return shown.isEmpty() ? QStringLiteral("未知用户") : shown;
}

QString cardLetter(const QString &nickname)
{
    const QString shown = servertext::name(nickname);
    // Must come before at(0), which needs at least one character. An emoji followed by "ab" is
    // four code units and gives the first two; "ab" gives "a".
    if (shown.isEmpty())
        return QStringLiteral("?");
    // A character outside the basic plane is two code units.
    return shown.left(shown.at(0).isHighSurrogate() && shown.size() > 1 ? 2 : 1);
}

QString cardAccount(const QString &account)
{
    const QString shown = servertext::name(account);
    return QStringLiteral("Nuvarin号: %1").arg(shown.isEmpty() ? QStringLiteral("--") : shown);
}

Item itemFor(const QString &tag)
{
    // Also has keys without a menu row, such as "keyword_config" and the profile card's tag.
    static const QHash<QString, Item> items = {
        {QStringLiteral("message_notice"), Item::MessageNotice},
        {QStringLiteral("feedback"), Item::Feedback},
        {QStringLiteral("about"), Item::About},
        {QStringLiteral("delete_account"), Item::DeleteAccount},
        {QStringLiteral("teen_mode"), Item::TeenMode},
        {QStringLiteral("customer_service"), Item::CustomerService},
        {QStringLiteral("chat_background"), Item::ChatBackground},
        {QStringLiteral("general_setting"), Item::GeneralSettings},
        {QStringLiteral("pc_automation"), Item::Automation},
        {QStringLiteral("set_account"), Item::AccountId},
        {QStringLiteral("bind_manage"), Item::Bindings},
        {QStringLiteral("device_manage"), Item::Devices},
        {QLatin1String(kProfileTag), Item::Profile},
        {QStringLiteral("keyword_config"), Item::Keywords},
        {QStringLiteral("change_password"), Item::Password},
        {QStringLiteral("real_name_auth"), Item::RealName},
        {QStringLiteral("my_qrcode"), Item::MyQrCode},
    };
    // The match is case-sensitive, and looking up an unknown tag adds nothing to the table.
    return items.value(tag, Item::Pending);
}

QString storedModel(const QString &typed)
{
    // Only the ends are trimmed: " a b " is stored as "a b", while three spaces give the default
    // model.
    const QString model = typed.trimmed();
    return model.isEmpty() ? QLatin1String(kDefaultModel) : model;
}

QString sendModeToast(bool withEnter)
{
    return withEnter ? QStringLiteral("已切换为 Enter 发送")
                     : QStringLiteral("已切换为 Ctrl+Enter 发送");
}

// The limit itself passes: 64 is accepted and 65 is not. -1 becomes 4294967295 and fails unless
// `approved` is true, which passes whatever the risk value.
bool passedRealName(int riskValue, bool approved)
{
    // Read unsigned, a negative value lies above the limit.
    return approved || quint32(riskValue) <= quint32(kRealNameRiskLimit);
}

} // namespace settingsrules
