/*
 * Checks the form of a URL, records it and, with the switch on, passes it to an external program.
 * The record is made before the launch, so a URL stays listed even when the launch fails. The
 * switch and the program name outlive each call, so changing them affects only later openings.
 */
#include "Classes/Rarod/OpenURL.h"

#include "Classes/Rarod/ShellContainers.h"

#include <cctype>
#include <sys/wait.h>
#include <unistd.h>

#include "Runtime/Utilities/LogAssert.h"

namespace
{
shell_vector<std::string> g_Opened;
bool g_UseSystem = false;
std::string g_Handler = "xdg-open";

// Starts the handler detached: a short-lived child starts the grandchild and
// leaves, so no zombie is left behind.
bool Launch(const std::string& program, const std::string& url)
{
    pid_t child = fork();
    if (child < 0)
        return false;
    if (child == 0)
    {
        if (fork() == 0)
        {
            // A session of its own detaches the handler from the player's terminal and its
            // signals.
            setsid();
            char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(url.c_str()), nullptr};
            execvp(argv[0], argv);
            // Reached only when execvp fails; _exit skips the exit handlers and buffered output
            // copied from the player by fork.
            _exit(127);
        }
        _exit(0);
    }
    int status = 0;
    // Only the short-lived child is waited for, so the handler may run on for any time.
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
} // namespace

bool IsWellFormedURL(const std::string& url)
{
    size_t colon = url.find(':');
    // "mailto:a" passes; ":a" has an empty scheme and "1a:b" starts with a digit, so both are
    // refused.
    if (colon == std::string::npos || colon == 0 || !isalpha((unsigned char)url[0]))
        return false;
    for (size_t i = 1; i < colon; ++i)
    {
        unsigned char c = (unsigned char)url[i];
        if (!isalnum(c) && c != '+' && c != '-' && c != '.')
            return false;
    }
    for (unsigned char c : url)
        if (c <= ' ' || c == 0x7F)
            return false;
    return true;
}

void OpenURLInSystem(const char* url)
{
    std::string text = url ? url : "";
    if (!IsWellFormedURL(text))
    {
        ErrorStringMsg("Cannot open the URL '%s': it is not a valid URL", text.c_str());
        return;
    }
    g_Opened.push_back(text);
    if (g_UseSystem && !Launch(g_Handler, text))
        ErrorStringMsg("Cannot open the URL '%s' with %s", text.c_str(), g_Handler.c_str());
}

const shell_vector<std::string>& OpenedURLs()
{
    return g_Opened;
}

void ClearOpenedURLs()
{
    g_Opened.clear();
}

void SetOpenURLWithSystemHandler(bool enabled)
{
    g_UseSystem = enabled;
}

void SetSystemURLHandler(const std::string& program)
{
    g_Handler = program.empty() ? "xdg-open" : program;
}
