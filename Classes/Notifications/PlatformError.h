#pragma once
// An error as the platform hands it to a delegate: a code and two texts,
// each of which may be missing.
#include <optional>
#include <string>

struct PlatformError
{
    int code = 0;
    std::optional<std::string> localizedDescription;
    std::optional<std::string> localizedFailureReason;
};
