/*
 * Holds one process-wide dictionary of strings, built on first use, and offers lookup and boolean
 * parsing on top.
 */
#include "Classes/Platform/InfoDictionary.h"
#include <cstdlib>

shell_map<std::string, std::string>& ShellInfoDictionary()
{
    static shell_map<std::string, std::string> dictionary;
    return dictionary;
}

const std::string* ShellInfoValue(const std::string& key)
{
    auto& dictionary = ShellInfoDictionary();
    auto it = dictionary.find(key);
    // The pointer aims into the dictionary and lasts only as long as its entry.
    return it == dictionary.end() ? nullptr : &it->second;
}

bool ShellInfoBool(const std::string& value)
{
    if (value == "YES" || value == "yes" || value == "true" || value == "TRUE")
        return true;
    // atoi gives 0 for text without a leading number, so "NO" is false and "2" is true.
    return atoi(value.c_str()) != 0;
}
