#pragma once

#include "platform/nim/Engine.h"
#include "platform/nim/Types.h"

#include <functional>
#include <list>
#include <string>

namespace nim {

// An account's public profile as the IM service keeps it.
struct UserNameCard
{
    std::string accid;
    std::string name;
    std::string icon_url;
    std::string signature;
    int gender = 0;
};

// Name cards.
//
//   nim_user_get_user_name_card          User::GetUserNameCard
//   nim_user_get_user_name_card_online   User::GetUserNameCardOnline
class User
{
public:
    using GetUserNameCardCallback = std::function<void(const std::list<UserNameCard> &)>;

    // Cards already in the local store; unknown accounts are left out of the answer.
    static bool GetUserNameCard(const std::list<std::string> &accids,
                                const GetUserNameCardCallback &cb,
                                const std::string &json_extension = "");
    // Cards from the server, which are then kept in the local store too.
    static bool GetUserNameCardOnline(const std::list<std::string> &accids,
                                      const GetUserNameCardCallback &cb,
                                      const std::string &json_extension = "");
};

namespace testing {

// Puts a card where the engine finds it: in the local store, or only on the server.
void putNameCard(const UserNameCard &card, bool local);
void clearNameCards();

} // namespace testing

} // namespace nim
