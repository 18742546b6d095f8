#pragma once
// A bounded check of a script assembly's file before the managed runtime is
// handed it: the runtime trusts the file's headers, tables, heaps and
// signatures, and a damaged one makes it assert or read past the image. The
// check walks the PE and CLI headers, the metadata streams, every table row's
// heap and table indexes, the signatures the rows name and the method bodies'
// headers. It refuses what the runtime would misread; it does not judge IL.
#include <cstddef>
#include <cstdint>
#include <string>

// False, with the cause ("the metadata tables run past their stream", ...),
// when the image is damaged.
bool CheckAssemblyImage(const uint8_t* data, size_t size, std::string& cause);
