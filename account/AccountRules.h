#pragma once

#include <QJsonObject>
#include <QString>
#include <QStringList>

// What the account number, binding, device, profile, keyword and password pages show and send,
// decided without widgets.
namespace accountrules {

// Account number page: "当前Nuvarin号：%1", or "当前Nuvarin号：未设置".
QString currentAccountText(const QString &account);

// The two sections of the bindings page.
enum class BindingKind { Phone, Email };
struct BindingTexts
{
    const char *title;
    const char *placeholder;
    const char *bindButton;
    const char *emptyValue; // toast when the new value is blank on "获取验证码"
    const char *unbindQuestion;
    const char *entryKey; // the key of a bound entry's text
};
const BindingTexts &bindingTexts(BindingKind kind);
// A bound phone number or address: its handle for unbinding ("id", 0 when absent) and its text
// (empty when absent), fit for one line.
struct BoundEntry
{
    int id = 0;
    QString text;
};
BoundEntry boundEntry(const QJsonObject &entry, BindingKind kind);

// Devices: 1 "Android", 2 "iOS", 3 "Windows", 4 "Mac", 5 "Web", anything else "未知设备".
QString clientTypeName(int clientType);
// One row of the device list. Only the number 1 in "isPresent" marks the device in use.
struct DeviceRow
{
    int id = 0;
    bool current = false;
    QString title;  // the name, with "  (当前设备)" behind it for the device in use
    QString detail; // "<client type>  <system version>"
};
DeviceRow deviceRow(const QJsonObject &device);

// Profile: the gender combo's index (1 "男", 2 "女", else 0 "未设置") and a bound state.
int genderIndex(int gender);
QString boundText(bool bound);

// Keywords: the page has eight edits; a stored list fills them from the first, the rest is
// dropped. What is saved is the typed texts trimmed, blanks left out, in order.
inline constexpr int kKeywordSlots = 8;
QStringList shownKeywords(const QStringList &stored);
QStringList keywordsToSave(const QStringList &typed);

// Password page: the toast that refuses the three fields, or empty when they may be sent.
QString passwordProblem(const QString &oldPassword, const QString &newPassword,
                        const QString &confirmation);

} // namespace accountrules
