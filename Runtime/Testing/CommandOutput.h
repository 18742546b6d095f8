#pragma once
// Runs a shell command for a test and collects what it printed; the answer is
// pclose's status (-1 when the command could not be started).
#include <cstdio>
#include <string>

inline int RunCommandCapturingOutput(const std::string& command, std::string& out)
{
    out.clear();
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr)
        return -1;
    char buffer[4096];
    size_t n;
    while ((n = fread(buffer, 1, sizeof(buffer), pipe)) > 0)
        out.append(buffer, n);
    return pclose(pipe);
}
