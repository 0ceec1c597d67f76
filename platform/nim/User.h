#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <string>

namespace nim {

// An account's public profile as the IM service keeps it. For an update of the own card only
// the fields set through the setters are named; the others keep their stored values.
struct UserNameCard
{
    enum Field : unsigned { kName = 1, kIconUrl = 2, kSignature = 4, kGender = 8 };

    std::string accid;
    std::string name;
    std::string icon_url;
    std::string signature;
    int gender = 0;
    unsigned fields = 0; // the Field bits set

    void SetName(const std::string &value) { set(name, value, kName); }
    void SetIconUrl(const std::string &value) { set(icon_url, value, kIconUrl); }
    void SetSignature(const std::string &value) { set(signature, value, kSignature); }
    void SetGender(int value)
    {
        gender = value;
        fields |= kGender;
    }
    bool ExistsField(Field field) const { return (fields & field) != 0; }

private:
    void set(std::string &member, const std::string &value, Field field)
    {
        member = value;
        fields |= field;
    }
};

// Name cards.
//
//   nim_user_get_user_name_card          User::GetUserNameCard
//   nim_user_get_user_name_card_online   User::GetUserNameCardOnline
//   nim_user_update_my_user_name_card    User::UpdateMyUserNameCard
class User
{
public:
    using GetUserNameCardCallback = std::function<void(const std::list<UserNameCard> &)>;
    using UpdateMyUserNameCardCallback = std::function<void(int res_code)>;

    // Cards already in the local store; unknown accounts are left out of the answer.
    static bool GetUserNameCard(const std::list<std::string> &accids,
                                const GetUserNameCardCallback &cb,
                                const std::string &json_extension = "");
    // Cards from the server, which are then kept in the local store too.
    static bool GetUserNameCardOnline(const std::list<std::string> &accids,
                                      const GetUserNameCardCallback &cb,
                                      const std::string &json_extension = "");
    // Writes the fields the card names into the signed-in account's card; the answer comes on
    // the engine thread.
    static bool UpdateMyUserNameCard(const UserNameCard &card,
                                     const UpdateMyUserNameCardCallback &cb,
                                     const std::string &json_extension = "");

    // Engine side: keeps a card the server sent in the local store.
    static void KeepNameCard(const UserNameCard &card);
};

namespace testing {

// Puts a card where the engine finds it: in the local store, or only on the server.
void putNameCard(const UserNameCard &card, bool local);
void clearNameCards();
// The stored card of an account; an empty card when there is none.
UserNameCard nameCard(const std::string &accid);

} // namespace testing

} // namespace nim
