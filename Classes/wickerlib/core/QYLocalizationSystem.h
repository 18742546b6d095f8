#pragma once
// The native string localization: string tables in "<code>.lproj" folders
// of the application bundle. A folder's default table is the file
// "Localizable.strings", "KEY = text" lines (UTF-8; blank lines and lines
// starting with "#" are skipped; "\n" and "\\" in a text stand for a line
// break and a backslash). Main thread.
#include <map>
#include <memory>
#include <string>

class QYLocalizationSystem
{
  public:
    static QYLocalizationSystem* sharedLocalizationSystem();

    // Always remembers the code; when the bundle has "<code>.lproj", its
    // tables become the source, else the source stays as it was.
    void setLanguage(const std::string& code);
    // The current language; before any, the first of the system's preferred
    // languages ("AppleLanguages", else LANG), which then becomes current.
    std::string getLanguage();
    // The key's text; the default when missing and not empty, else the key.
    // Before any language folder was selected: no text (false).
    bool localizedStringForKey(const std::string& key, const std::string& value, std::string& text) const;
    // The same, with an empty text for "no text".
    std::string localizedString(const std::string& key, const std::string& value = std::string()) const;

    // Whether a language folder is the source, and which.
    bool hasSource() const { return m_Source != nullptr; }
    const std::string& sourceFolder() const { return m_SourceFolder; }
    // Forgets the language and the source (tests).
    void reset();

  private:
    std::string m_Language;
    bool m_HasLanguage = false;
    std::shared_ptr<const std::map<std::string, std::string>> m_Source;
    std::string m_SourceFolder;
};

// Reads a string table; false when the file cannot be read.
bool ReadStringTable(const std::string& path, std::map<std::string, std::string>& table);
