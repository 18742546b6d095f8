#pragma once
// The errors and warnings one shader compile collects: the scanner, the
// parser, the conversion and the GPU programs all write here. Records are kept
// ordered by line, message, file; an equal record is not added twice.
#include <string>
#include <vector>

class ShaderErrorList
{
public:
    struct Entry
    {
        std::string message;
        std::string file; // always empty for now
        int line;         // 0 or -1 when no line applies
        bool warning;
        bool keep; // survives RemoveTransient
    };
    void Add(const char* message, int line, bool warning, bool keep = false);
    // Drops every record without the keep flag.
    void RemoveTransient();
    // Whether some record is not a warning.
    bool HasErrors() const;
    const std::vector<Entry>& Entries() const { return m_Entries; }

private:
    std::vector<Entry> m_Entries;
};
