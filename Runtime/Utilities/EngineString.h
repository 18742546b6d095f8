#pragma once
// The engine's string types: the standard strings, with storage from the
// memory manager under one fixed label per type.
#include <string>
#include "Runtime/Allocator/STLAllocator.h"

typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemStringId>> EngineString;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemStringTempId>> TempString;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemStaticStringId>> StaticString;
typedef std::basic_string<char, std::char_traits<char>, stl_allocator<char, kMemMemoryProfilerStringTempId>>
    MemoryReportString;

#include <cstddef>

// Static strings may be made before the allocators exist. A null C string (or
// a null start with a non-empty range) reports
// "basic_string::_S_construct NULL not valid" and gives an empty string.
StaticString StaticStringFromCString(const char* text);
StaticString StaticStringFromRange(const char* first, const char* last);
// Assigns the range to the target; on the error above the target is left as it was.
void StaticStringAssign(StaticString& target, const char* first, const char* last);
