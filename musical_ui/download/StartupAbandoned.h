#pragma once

#include <stdexcept>
#include <string>

namespace zarn::qt {

// Ends a run whose failure the operator has already been shown and answered with Quit: the
// error log records it like any other, but no second window repeats it.
class StartupAbandoned : public std::runtime_error
{
public:
    explicit StartupAbandoned(const std::string& message) : std::runtime_error(message) {}
};

} // namespace zarn::qt
