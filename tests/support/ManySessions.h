#pragma once

#include "platform/nim/Types.h"

#include <string>
#include <vector>

namespace testsupport {

// The IM layer's sessions of a long list: "peer-0" ... with times from `firstTime` up and a line
// of text each, in the order given.
inline std::vector<nim::SessionData> manySessions(int count, int64_t firstTime)
{
    std::vector<nim::SessionData> sessions;
    sessions.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        nim::SessionData s;
        s.id = "peer-" + std::to_string(i);
        s.msg_timetag = firstTime + i;
        s.msg_content = "消息 " + std::to_string(i);
        sessions.push_back(s);
    }
    return sessions;
}

} // namespace testsupport
