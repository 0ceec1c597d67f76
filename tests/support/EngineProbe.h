#pragma once

#include "platform/nertc/testing.h"

#include <QStringList>

namespace testsupport {

// The RTC engine's recorded calls as "op(arg,arg)" texts, in call order.
inline QStringList engineCalls()
{
    QStringList texts;
    for (const std::string &text : nertc::testing::callTexts())
        texts << QString::fromStdString(text);
    return texts;
}

} // namespace testsupport
