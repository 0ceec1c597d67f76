/*
 * Keeps a process-wide map of name cards by account id and serves reads and updates of it, passing
 * each request through the engine's beginCall first. Both reads share getCards, which answers from
 * the map or, for an online read with a remote engine, sends a "card_get" request, stores the
 * reply and then answers from the map. An update merges its set fields into the stored card only
 * once the result code is success. One mutex guards the map and is released before a caller's
 * callback runs, so a callback may use these methods again.
 */
#include "platform/nim/User.h"

#include "platform/nim/RemoteFrames.h"

#include <QMutex>
#include <QStringList>

#include <map>

namespace nim {
namespace {

struct StoredCard
{
    UserNameCard card;
    // False for a card that only the server has: a local read skips it until an online read or a
    // successful update turns this on.
    bool local = false;
};

QMutex cardMutex;
// Call with cardMutex held, and use no reference into the map after releasing it. The map is built
// at first use, so it doesn't depend on the order of static initialisation.
std::map<std::string, StoredCard> &cards()
{
    static std::map<std::string, StoredCard> store;
    return store;
}

QStringList accountList(const std::list<std::string> &accids)
{
    QStringList list;
    for (const std::string &accid : accids)
        list.append(QString::fromStdString(accid));
    return list;
}

// The cards of `accids` found in the store (any card when `online`), in request order.
std::list<UserNameCard> lookUp(const std::list<std::string> &accids, bool online)
{
    QMutexLocker lock(&cardMutex);
    std::list<UserNameCard> found;
    for (const std::string &accid : accids) {
        auto it = cards().find(accid);
        // A skipped account leaves no placeholder, so the answer can be shorter than the request;
        // an account asked for twice comes twice.
        if (it == cards().end() || (!online && !it->second.local))
            continue;
        // Matters for an online read: from now on local reads find the card too.
        it->second.local = true;
        found.push_back(it->second.card);
    }
    return found;
}

// Asks the IM server for the cards, keeps them and answers from the local store.
void getCardsRemotely(const std::list<std::string> &accids, const User::GetUserNameCardCallback &cb)
{
    Json::Value body(Json::objectValue);
    body["accids"] = Json::Value(Json::arrayValue);
    for (const std::string &accid : accids)
        body["accids"].append(accid);
    Engine::instance().remoteRequest(
        "card_get", body, [accids, cb](int code, const Json::Value &data) {
            // KeepNameCard takes the mutex for each card, so it must not be held around this loop:
            // QMutex is not recursive by default.
            if (code == kResSuccess && data["cards"].isArray()) {
                for (const Json::Value &card : data["cards"])
                    User::KeepNameCard(remote::cardFrom(card));
            }
            // Going through lookUp gives the request's order and also includes a requested card
            // that was stored earlier but is missing from the reply. On failure the list is empty.
            if (cb)
                cb(code == kResSuccess ? lookUp(accids, true) : std::list<UserNameCard>());
        });
}

bool getCards(const char *op, const std::list<std::string> &accids,
              const User::GetUserNameCardCallback &cb, bool online)
{
    Engine &engine = Engine::instance();
    const Answer plan = engine.beginCall(op, {{"accids", accountList(accids)}});
    // A planned failure never reaches the server; it is answered below with an empty list.
    if (online && engine.isRemote() && plan.code == kResSuccess) {
        getCardsRemotely(accids, cb);
        return true;
    }
    engine.answer(plan, [cb, accids, online](int code) {
        const std::list<UserNameCard> found =
            code == kResSuccess ? lookUp(accids, online) : std::list<UserNameCard>();
        if (cb)
            cb(found);
    });
    return true;
}

} // namespace

bool User::GetUserNameCard(const std::list<std::string> &accids, const GetUserNameCardCallback &cb,
                           const std::string &json_extension)
{
    return getCards("nim_user_get_user_name_card", accids, cb, false);
}

bool User::GetUserNameCardOnline(const std::list<std::string> &accids,
                                 const GetUserNameCardCallback &cb,
                                 const std::string &json_extension)
{
    return getCards("nim_user_get_user_name_card_online", accids, cb, true);
}

bool User::UpdateMyUserNameCard(const UserNameCard &card, const UpdateMyUserNameCardCallback &cb,
                                const std::string &json_extension)
{
    QVariantMap args{{"accid", QString::fromStdString(card.accid)}};
    if (card.ExistsField(UserNameCard::kName))
        args.insert("name", QString::fromStdString(card.name));
    if (card.ExistsField(UserNameCard::kIconUrl))
        args.insert("icon_url", QString::fromStdString(card.icon_url));
    if (card.ExistsField(UserNameCard::kSignature))
        args.insert("signature", QString::fromStdString(card.signature));
    if (card.ExistsField(UserNameCard::kGender))
        args.insert("gender", card.gender);
    Engine &engine = Engine::instance();
    Answer plan = engine.beginCall("nim_user_update_my_user_name_card", args);
    const Engine::ClientState state = engine.clientState();
    // These checks override the planned code. The login check comes first, so without a login the
    // result is kResNotLoggedIn whatever account the card names.
    if (!state.loggedIn)
        plan.code = kResNotLoggedIn;
    else if (card.accid != state.account)
        plan.code = kResParameterError;
    auto finish = [card, cb](int code) {
        if (code == kResSuccess) {
            QMutexLocker lock(&cardMutex);
            // Creates the entry when the account has none yet. Only flagged fields are copied:
            // with fields = 9 (kName 1 + kGender 8) the name and gender change, while the icon and
            // signature keep their stored values.
            StoredCard &stored = cards()[card.accid];
            stored.card.accid = card.accid;
            stored.local = true;
            if (card.ExistsField(UserNameCard::kName))
                stored.card.name = card.name;
            if (card.ExistsField(UserNameCard::kIconUrl))
                stored.card.icon_url = card.icon_url;
            if (card.ExistsField(UserNameCard::kSignature))
                stored.card.signature = card.signature;
            if (card.ExistsField(UserNameCard::kGender))
                stored.card.gender = card.gender;
        }
        if (cb)
            cb(code);
    };
    // Refused updates are answered here even when a server is set, so only an accepted one is
    // sent; both paths end in the same finish.
    if (state.server.empty() || plan.code != kResSuccess) {
        engine.answer(plan, finish);
        return true;
    }
    Json::Value body(Json::objectValue);
    body["card"] = remote::cardChangeJson(card);
    engine.remoteRequest("card_update", body,
                         [finish](int code, const Json::Value &) { finish(code); });
    return true;
}

void User::KeepNameCard(const UserNameCard &card)
{
    QMutexLocker lock(&cardMutex);
    // Replaces the whole card, unlike an update, which merges: fields the new card leaves empty
    // are lost from the stored one.
    cards()[card.accid] = StoredCard{card, true};
}

namespace testing {

void putNameCard(const UserNameCard &card, bool local)
{
    QMutexLocker lock(&cardMutex);
    cards()[card.accid] = StoredCard{card, local};
}

void clearNameCards()
{
    QMutexLocker lock(&cardMutex);
    cards().clear();
}

UserNameCard nameCard(const std::string &accid)
{
    QMutexLocker lock(&cardMutex);
    auto it = cards().find(accid);
    return it == cards().end() ? UserNameCard() : it->second.card;
}

} // namespace testing

} // namespace nim
