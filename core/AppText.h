#pragma once

#include <QString>

#include <string>

// Text conversions the service's sources share.
namespace apptext {

// Text of our IM layer's records, UTF-8 throughout.
QString text(const std::string &s);
// A flag as the debug log writes it: "true" or "false".
QString boolText(bool value);

} // namespace apptext
