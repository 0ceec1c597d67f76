#pragma once

#include <QString>

#include <string>

// Shared by the layer's own sources; not part of the surface our callers see.
namespace nim {

// Text of the layer's records, UTF-8 throughout, as Qt text for logs and callbacks.
inline QString text(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace nim
