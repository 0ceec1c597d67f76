#pragma once

#include <functional>

// The steps a road is made of where the design names them (the builder a settings item opens
// through, a page's rebuild steps, the handler a timer or socket reaches) say so as they run, so a
// test sees the road go through each of them.
namespace roadsteps {

// Called first thing by a named step with Q_FUNC_INFO; costs a test of an empty function unless a
// test listens.
void passed(const char *function);

// Tests only: every step passed from now on is told to `listener`, with the signature Q_FUNC_INFO
// gave; an empty function stops telling.
void setListener(std::function<void(const char *function)> listener);

} // namespace roadsteps
