/*
 * Looks up texts by key in one string table loaded from a language folder. setLanguage records the
 * code and, when the folder exists, replaces the whole table; lookups then fall back to the given
 * default or the key. The language and the table are separate state: getLanguage may settle on a
 * language without loading anything, so setLanguage has to succeed once before lookups give text.
 */
#include "Classes/wickerlib/core/QYLocalizationSystem.h"
#include <cstdlib>
#include <fstream>
#include "Platform/Folders.h"
#include "Platform/PlayerPrefs.h"
#include "Runtime/Utilities/FileUtilities.h"

namespace
{
std::string Trim(const std::string& text)
{
    // "\r" is in the set so that lines ending in CR LF lose the CR that getline leaves.
    const size_t first = text.find_first_not_of(" \t\r");
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(" \t\r") - first + 1);
}

std::string Unescape(const std::string& text)
{
    std::string out;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // Other pairs, and a backslash at the very end, are kept as written. Both characters of a
        // known pair are consumed, so two backslashes followed by n give one backslash and the
        // letter n.
        if (text[i] == '\\' && i + 1 < text.size() && (text[i + 1] == 'n' || text[i + 1] == '\\'))
        {
            out += text[i + 1] == 'n' ? '\n' : '\\';
            ++i;
        }
        else
            out += text[i];
    }
    return out;
}

// A code names one folder of the bundle, never a path.
bool IsFolderName(const std::string& code)
{
    return !code.empty() && code.find('/') == std::string::npos && code != "." && code != "..";
}
} // namespace

bool ReadStringTable(const std::string& path, std::map<std::string, std::string>& table)
{
    std::ifstream in(path);
    if (!in)
        return false;
    std::string line;
    while (std::getline(in, line))
    {
        const std::string text = Trim(line);
        if (text.empty() || text[0] == '#')
            continue;
        // The first "=" splits the line, so a text may contain more: "A = b=c" gives key "A" and
        // text "b=c".
        const size_t equals = text.find('=');
        if (equals == std::string::npos)
            continue;
        const std::string key = Trim(text.substr(0, equals));
        // A repeated key takes its last text. Entries already in the table are kept unless the
        // file names them again.
        if (!key.empty())
            table[key] = Unescape(Trim(text.substr(equals + 1)));
    }
    return true;
}

QYLocalizationSystem* QYLocalizationSystem::sharedLocalizationSystem()
{
    static QYLocalizationSystem* shared = new QYLocalizationSystem();
    return shared;
}

void QYLocalizationSystem::setLanguage(const std::string& code)
{
    // Stored before the folder tests, so getLanguage can report a code whose texts are not the
    // ones in use.
    m_Language = code;
    m_HasLanguage = true;
    if (!IsFolderName(code))
        return;
    const std::string folder = BundlePath() + "/" + code + ".lproj";
    if (BundlePath().empty() || !IsDirectoryAtPath(folder))
        return;
    auto table = std::make_shared<std::map<std::string, std::string>>();
    // The result is not needed: a folder without the file still becomes the source, with an empty
    // table, and lookups then answer the default or the key.
    ReadStringTable(folder + "/Localizable.strings", *table);
    m_Source = table;
    m_SourceFolder = folder;
}

std::string QYLocalizationSystem::getLanguage()
{
    if (!m_HasLanguage)
    {
        std::string preferred = PlayerPrefsGetString("AppleLanguages", "");
        // Keeps the first list entry: "en-US,fr" gives "en-US". Without a comma, find answers npos
        // and substr keeps the whole text.
        preferred = preferred.substr(0, preferred.find(','));
        if (preferred.empty())
        {
            const char* lang = std::getenv("LANG");
            preferred = lang != nullptr ? lang : "";
            // Cuts territory, encoding and modifier, so "de_DE.UTF-8" gives "de".
            preferred = preferred.substr(0, preferred.find_first_of("_.@"));
        }
        m_Language = preferred;
        // Set even when nothing was found, so an empty result is kept until setLanguage or reset.
        m_HasLanguage = true;
    }
    return m_Language;
}

bool QYLocalizationSystem::localizedStringForKey(const std::string& key, const std::string& value,
                                                 std::string& text) const
{
    text.clear();
    if (!m_Source)
        return false;
    const auto it = m_Source->find(key);
    // A key that is present with an empty text answers that empty text, not the default.
    if (it != m_Source->end())
        text = it->second;
    else
        text = value.empty() ? key : value;
    return true;
}

std::string QYLocalizationSystem::localizedString(const std::string& key, const std::string& value) const
{
    std::string text;
    localizedStringForKey(key, value, text);
    return text;
}

void QYLocalizationSystem::reset()
{
    // With the flag cleared too, the next getLanguage consults the system settings again.
    m_Language.clear();
    m_HasLanguage = false;
    m_Source.reset();
    m_SourceFolder.clear();
}
