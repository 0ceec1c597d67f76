/*
 * Keeps one process-wide callback, empty until a listener is set, and hands it the signature of
 * each step reported as passed.
 */
#include "core/RoadSteps.h"

namespace {

std::function<void(const char *)> &listener()
{
    static std::function<void(const char *)> value;
    return value;
}

} // namespace

namespace roadsteps {

void passed(const char *function)
{
    if (const auto &listen = listener())
        listen(function);
}

void setListener(std::function<void(const char *function)> listen)
{
    listener() = std::move(listen);
}

} // namespace roadsteps
