/*
 * Splits and joins path strings by searching for the last '/' and the last '.', without
 * normalising anything. Inputs are views that need no terminator, and each string result is a new
 * one. The two extension functions share one search, so they agree on where an extension begins.
 */
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

namespace
{
EngineString Make(std::string_view text)
{
    return EngineString(text.data(), text.size());
}

// The position of the extension's '.', or npos when the last component has none.
size_t ExtensionDot(std::string_view path)
{
    size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return dot;
    // A dot before the last slash belongs to a folder: "a.b/c" has its dot at 1 and its slash at
    // 3, so there is no extension.
    size_t slash = path.rfind('/');
    if (slash != std::string_view::npos && slash > dot)
        return std::string_view::npos;
    return dot;
}
} // namespace

EngineString JoinPath(std::string_view a, std::string_view b)
{
    if (a.empty())
        return Make(b);
    if (b.empty())
        return Make(a);
    // Both parts are non-empty here, which back() and front() require.
    bool aSlash = a.back() == '/';
    bool bSlash = b.front() == '/';
    EngineString result = Make(a);
    // Drops one of the two slashes: "a/" and "/b" give "a/b".
    if (aSlash && bSlash)
        result.append(b.data() + 1, b.size() - 1);
    else
    {
        if (!aSlash && !bSlash)
            result += '/';
        result.append(b.data(), b.size());
    }
    return result;
}

EngineString AddPathExtension(std::string_view path, std::string_view ext)
{
    EngineString result = Make(path);
    if (!ext.empty())
    {
        result += '.';
        result.append(ext.data(), ext.size());
    }
    return result;
}

EngineString GetPathExtension(std::string_view path)
{
    // "a." gives an empty extension, just as "a" does, while ".cfg" gives "cfg".
    size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos)
        return EngineString();
    return Make(path.substr(dot + 1));
}

EngineString RemovePathExtension(std::string_view path)
{
    size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos)
        return Make(path);
    return Make(path.substr(0, dot));
}

EngineString ParentPath(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return EngineString();
    // "/a" gives an empty string, the same as a path without a slash.
    return Make(path.substr(0, slash));
}

EngineString PathLeafName(std::string_view path)
{
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos)
        return Make(path);
    return Make(path.substr(slash + 1));
}

bool PathIsInsideFolder(std::string_view path, std::string_view folder)
{
    if (path.size() < folder.size())
        return false;
    if (!EqualsIgnoreCaseAscii(path.data(), folder.size(), folder.data(), folder.size()))
        return false;
    if (path.size() == folder.size() || folder.empty())
        return true;
    // The path is longer than the folder here, so the index is valid. For folder "Assets",
    // "assets/x" has '/' at index 6 and matches; "AssetsX" has 'X' there and does not.
    return path[folder.size()] == '/' || folder.back() == '/';
}

bool IsAbsolutePath(std::string_view path)
{
    return !path.empty() && path.front() == '/';
}
