#pragma once
// The one entry that fuzzes the XML documents: the bytes are parsed into a
// tree, which is then searched and read (attributes as numbers included).
#include <cstddef>
#include <cstdint>
#include <vector>

int FuzzXMLDocumentInput(const uint8_t* data, size_t size);
// Small documents of the feed's shape and hostile ones: the corpus seeds.
std::vector<std::vector<uint8_t>> MakeXMLDocumentSeeds();
