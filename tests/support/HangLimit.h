#pragma once

// The suite's one limit for a wait on what the code will do: a bound against a hang, never a
// verdict on speed. A loaded machine under the sanitizer may take several times what an idle
// one needs; every wait in a test or a fixture ends by this limit unless it waits on purpose
// for longer (a stand-in busy with a flood, a long text laid out under the sanitizer).
constexpr int kTryLimitMs = 30000;
