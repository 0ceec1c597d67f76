#pragma once

#include <QList>
#include <QString>

// What the Me page and the settings items show and store, decided without widgets.
namespace settingsrules {

// A row of the Me page's menu. Rows of one group share a card; a divider is a thin line under
// the row.
struct MenuRow
{
    const char *title;
    const char *tag;
    int group;
    bool divider;
};
// The sixteen rows in display order.
const QList<MenuRow> &meMenu();
// The profile card's tag.
inline constexpr const char kProfileTag[] = "edit_profile";
// The member centre's tag: its page is built by the window, not as an item page.
inline constexpr const char kMemberCenterTag[] = "member_center";

// The profile card's texts; the name and number come from the back end.
QString cardName(const QString &nickname);   // the nickname, or "未知用户"
QString cardLetter(const QString &nickname); // its first character, or "?"
QString cardAccount(const QString &account); // "Nuvarin号: %1", or "Nuvarin号: --"

// The item page a tag opens. Items whose pages are not built yet show the pending page, with
// the tag as title.
enum class Item {
    MessageNotice,
    Feedback,
    About,
    DeleteAccount,
    TeenMode,
    CustomerService,
    ChatBackground,
    GeneralSettings,
    Automation,
    AccountId,
    Bindings,
    Devices,
    Profile,
    Keywords,
    Password,
    RealName,
    MyQrCode,
    Pending,
};
Item itemFor(const QString &tag);

// Automation settings as stored: the model typed, trimmed, or the default model when blank.
inline constexpr const char kDefaultModel[] = "qwen3-max";
QString storedModel(const QString &typed);

// The toast after the send key was switched.
QString sendModeToast(bool withEnter);

// Whether a profile has passed the real-name check: approved, or judged of low risk. -1, the
// value of an account the back end has not judged, does not pass.
inline constexpr int kRealNameRiskLimit = 64;
bool passedRealName(int riskValue, bool approved);

} // namespace settingsrules
