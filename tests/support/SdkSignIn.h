#pragma once

#include <QString>

class NimService;

namespace testsupport {

// The app key the tests give the service; our IM layer takes any.
extern const QString kTestAppKey;

// Starts the IM login of `service` as "me" with the token "tok"; the answer comes through the
// layer's callbacks.
void startSdkSignIn(NimService *service);
// Signs `service` in to our IM layer as "me"; true once signed in, with the layer's recorded calls
// cleared.
bool signInToSdk(NimService *service);
// The same after the service was cleaned up and the IM layer reset.
bool signInAfresh(NimService *service);

} // namespace testsupport
