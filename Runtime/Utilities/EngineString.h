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
typedef std::basic_string<unsigned short, std::char_traits<unsigned short>, stl_allocator<unsigned short, kMemUTF16StringId>>
    UTF16String;
