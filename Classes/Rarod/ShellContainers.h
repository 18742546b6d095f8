#pragma once
// Containers of the shell with their memory label.
#include <map>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"

template <class T> using shell_vector = std::vector<T, stl_allocator<T, kMemDefaultId>>;
template <class K, class V>
using shell_map = std::map<K, V, std::less<K>, stl_allocator<std::pair<const K, V>, kMemDefaultId>>;
