#pragma once
// Objects to bytes in memory and back, copying one object's state into
// another of the same class, and building an object's type tree.
#include <cstdint>
#include "Runtime/Serialize/CacheReader.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Utilities/dynamic_array.h"

class Object;

// The array ends up holding exactly the object's bytes. Reports "Error while
// writing serialized data." and returns false when the writer fails.
bool WriteObjectToMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags);
// The same through any writer (the array form uses a memory writer).
bool WriteObjectToCacheWriter(Object& object, CacheWriterBase& writer, uint32_t flags);

// Reports "Error while reading serialized data." and returns false when the
// read went past the end of the bytes; reading fewer bytes is not an error.
bool ReadObjectFromMemory(Object& object, dynamic_array<uint8_t>& bytes, uint32_t flags);

// Copies source's state (without hierarchy links) into destination, then
// awakes it. Reports "Source and Destination Types do not match" and leaves
// the destination untouched when their classes or layouts differ.
bool CopyObjectState(Object& source, Object& destination);

// The root node "Base" of the object's class name, with the class's fields.
void BuildObjectTypeTree(Object& object, TypeTree& tree, uint32_t flags);
