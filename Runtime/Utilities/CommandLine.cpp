/*
 * Keeps the process's arguments in one function-local object that SetupCommandLine fills and the
 * other calls search from the front. A lookup matches a whole argument, so "-name=value" is not
 * found under "name". Setup has to run first: until then the list is empty, both flags are false
 * and IsInteractiveRun answers true.
 */
#include "Runtime/Utilities/CommandLine.h"
#include <cstring>

namespace
{
struct CommandLine
{
    std::vector<StaticString, stl_allocator<StaticString, kMemStaticStringId>> arguments;
    bool batchMode = false;
    bool automated = false;
};

CommandLine& Stored()
{
    static CommandLine commandLine;
    return commandLine;
}

bool IsDashedName(const StaticString& argument, const char* name)
{
    size_t length = strlen(name);
    // The exact length guarantees a first character to test, and keeps "-batch" from matching
    // "batchmode".
    return argument.size() == length + 1 && argument[0] == '-' &&
           EqualsIgnoreCaseAscii(argument.c_str() + 1, length, name, length);
}

int FindDashedName(const char* name)
{
    const CommandLine& cl = Stored();
    for (size_t i = 0; i < cl.arguments.size(); ++i)
        if (IsDashedName(cl.arguments[i], name))
            return static_cast<int>(i);
    return -1;
}
} // namespace

void SetupCommandLine(int argc, const char* const* argv)
{
    CommandLine& cl = Stored();
    cl.arguments.clear();
    for (int i = 0; i < argc; ++i)
        cl.arguments.emplace_back(argv[i] != nullptr ? argv[i] : "");
    // These search the list filled just above, so they must come after the loop.
    cl.batchMode = HasCommandLineArgument("batchmode");
    cl.automated = HasCommandLineArgument("automated");
}

bool HasCommandLineArgument(const char* name)
{
    return FindDashedName(name) >= 0;
}

EngineStringList GetCommandLineValues(const char* name)
{
    EngineStringList values;
    int found = FindDashedName(name);
    if (found < 0)
        return values;
    const CommandLine& cl = Stored();
    // A value such as "-5" ends the list too, while an empty argument is kept as an empty value.
    for (size_t i = found + 1; i < cl.arguments.size() && cl.arguments[i].c_str()[0] != '-'; ++i)
        values.emplace_back(cl.arguments[i].c_str(), cl.arguments[i].size());
    return values;
}

EngineString GetCommandLineValue(const char* name)
{
    EngineStringList values = GetCommandLineValues(name);
    return values.empty() ? EngineString() : values.front();
}

bool IsInteractiveRun()
{
    return !Stored().batchMode && !Stored().automated;
}
