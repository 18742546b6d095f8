#pragma once
// A file written whole or not at all.
#include <cstddef>
#include <string_view>

// Writes the bytes under the name with ".partial" added and renames that
// over the path once every byte is in: the path holds the whole file or
// what it held before. Nothing is reported; on failure the partial file is
// gone and error holds the cause (an errno value).
bool WriteBufferToFileWhole(const void* bytes, size_t length, std::string_view path, int& error);
