#pragma once
// Whole-file reads and atomic writes for the library (no reports: a missing
// file is an ordinary answer here).
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// False when the file cannot be read (bytes then empty).
bool WLReadFile(const std::string& path, std::vector<uint8_t>& bytes);
// Writes a temporary file beside the path, flushes it and renames it over
// the path; false, leaving no temporary, when any step fails.
bool WLWriteFileAtomically(const std::string& path, const uint8_t* bytes, size_t length);
