/*
 * Checks a text against two fixed keyword lists and returns the warning to show for it. The rules
 * are built on the first call to contentGuardRules() and then kept; contentGuardWarning() reads
 * them through that function and leaves at the first hit. Nothing changes after that first build,
 * so the answer depends on the text alone.
 */
#include "mainwindow/ContentGuard.h"

#include <initializer_list>

namespace {

// Reads each word up to its terminating zero, since fromUtf16() is given no length: the entries
// have to be null-terminated literals.
QStringList keywordList(std::initializer_list<const char16_t *> words)
{
    QStringList list;
    list.reserve(int(words.size()));
    for (const char16_t *word : words)
        list.append(QString::fromUtf16(word));
    return list;
}

// The order of the rules is part of the result. A text with "贷款代办" also contains "贷款" from the
// second rule, yet gets the first rule's warning. Within one rule the order of the keywords
// changes nothing but how soon the hit comes, as they share one warning.
QList<ContentGuardRule> buildRules()
{
    return {
        {"赌博、非法金融、诈骗诱导",
         keywordList({
             u"刷单", u"返利", u"垫付",     u"跑分",   u"六合彩",   u"时时彩", u"百家乐",
             u"博彩", u"下注", u"稳赚",     u"保本",   u"高回报",   u"资金盘", u"虚拟币挖矿",
             u"套现", u"网贷", u"贷款代办", u"杀猪盘", u"内部渠道", u"原始股",
         }),
         QStringLiteral(
             "温馨提示，谨防网络诈骗！请勿交流刷单、博彩、高收益投资等内容，避免财产受损。")},
        {"防诈骗",
         keywordList({
             u"家长手机",
             u"父母手机",
             u"家长",
             u"父母",
             u"未成年",
             u"按小时结算",
             u"按天结算",
             u"转业",
             u"把这个地址发给他",
             u"把你的位置发给他",
             u"今天的汇率是多少",
             u"币商",
             u"兑换商",
             u"黄金",
             u"京东白条",
             u"快递码",
             u"取件码",
             u"国际黄金",
             u"全部金额",
             u"现金交易",
             u"现金支付",
             u"首饰",
             u"换多少个",
             u"找车",
             u"试车",
             u"线下取",
             u"车手",
             u"帮忙报警",
             u"USDT",
             u"区块链",
             u"警用",
             u"军用",
             u"对你的账号进行锁定",
             u"老班长",
             u"金融管理局",
             u"涉密",
             u"营地",
             u"无抵押贷款",
             u"贷款",
             u"帮忙点一下",
             u"帮忙点下",
             u"军官证",
             u"提供身份证",
             u"身份证",
             u"登记员",
             u"业务员",
             u"乡村振兴",
             u"扶贫",
             u"内部文件",
             u"红头文件",
             u"红十字",
             u"兑商",
             u"稳赚",
             u"两部手机",
             u"手机口",
             u"妙瓦底",
             u"柬埔寨",
             u"非洲",
             u"菲律宾",
             u"越南",
             u"客服",
             u"缅甸",
             u"泰国",
             u"抖音",
             u"抖音客服",
             u"加仓",
             u"注资",
             u"建仓",
             u"补仓",
             u"专属顾问",
             u"VIP账户",
             u"T+1",
             u"存管",
             u"三方存管",
             u"微信风控",
             u"转账明细截图",
             u"匹配额度",
             u"现金拍照",
             u"承兑商",
             u"手持身份证",
             u"新盘",
             u"彩金活动",
             u"印花税",
             u"支付宝风控",
             u"解除限制",
             u"自充",
             u"香港交易所",
             u"充值通道",
             u"申请贷款",
             u"信用资质",
             u"贷款审核",
             u"征信资质",
             u"业务",
             u"注销",
             u"关闭",
             u"办公",
             u"经理",
             u"老师",
             u"群主",
             u"军",
             u"红旗",
             u"国旗",
             u"誓言",
             u"铁血",
             u"初心",
             u"专用",
             u"备用",
             u"在线",
             u"线上",
             u"专员",
             u"金融",
             u"主管",
             u"人事",
             u"平安",
             u"跨境电商",
             u"手工活",
             u"股票",
             u"股市",
             u"行情",
             u"解冻",
             u"保证金",
             u"提额",
             u"助贷",
             u"红十字捐款",
             u"海盗袭击",
             u"难民",
             u"维和",
             u"汇率",
             u"银行",
         }),
         QStringLiteral("请确保个人信息及资金安全，谨防诈骗！")},
    };
}

} // namespace

const QList<ContentGuardRule> &contentGuardRules()
{
    // A local static is initialised once, even when several threads make the first call together,
    // so callers may hold on to the reference.
    static const QList<ContentGuardRule> rules = buildRules();
    return rules;
}

QString contentGuardWarning(const QString &text)
{
    // Text and keyword are both lowered before they are compared, so "usdt" hits the keyword
    // "USDT". The match is a plain substring: "银行卡" hits "银行", with no regard to word limits.
    const QString lowered = text.toLower();
    if (lowered.isEmpty())
        return QString();
    // Rules in order, keywords in order: the first hit decides, so a text touching both rules
    // gets the first rule's warning.
    for (const ContentGuardRule &rule : contentGuardRules()) {
        for (const QString &keyword : rule.keywords) {
            const QString k = keyword.toLower();
            // Each string contains the empty string, so an empty keyword in a list would make
            // every non-empty text warn.
            if (!k.isEmpty() && lowered.contains(k))
                return rule.warning;
        }
    }
    // A null QString counts as empty, which is how a caller tells that no keyword was found.
    return QString();
}
