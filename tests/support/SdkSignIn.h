#pragma once

class NimService;

namespace testsupport {

// Cleans `service` up and signs it in to a reset IM layer as "me"; true once signed in, with the
// layer's recorded calls cleared.
bool signInToSdk(NimService *service);

} // namespace testsupport
