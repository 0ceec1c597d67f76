#pragma once

#include "app/NimService.h"
#include "devserver/FakeBackend.h"

#include <memory>

namespace testsupport {

// A back-end account with the phone number "1390000<id>" and the password "pw-<id>".
FakeAccount namedAccount(int userId, const QString &nickname, const QString &accid);

// Two people on one machine: both accounts on the stand-in back end; the program's service signs in
// as the first on our IM layer's first client, a second service as the second on the layer's
// second client.
class TwoAccounts
{
public:
    TwoAccounts(const FakeAccount &first, const FakeAccount &second);
    // The second service goes, then the program's service is cleaned up.
    ~TwoAccounts();

    // Resets the IM layer, starts the back end and signs both in; true once both are signed in to
    // the IM layer.
    bool signIn();
    // Signs one of the two in again, as that account.
    static bool signIn(NimService *service, const FakeAccount &account);

    NimService *first() const { return NimService::instance(); }
    NimService *second() const { return m_second.get(); }

    FakeBackend backend;
    const FakeAccount firstAccount;
    const FakeAccount secondAccount;

private:
    std::unique_ptr<NimService> m_second;
};

} // namespace testsupport
