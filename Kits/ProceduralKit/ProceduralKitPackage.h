#pragma once
// Package and linked-binary bytes of the procedural-texture kit (format in
// ProceduralKit.h): written by tools and tests, read by the kit.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct SubstancePackageInput
{
    uint32_t identifier;
    std::string name;
};

struct SubstancePackageContents
{
    std::vector<SubstancePackageInput> inputs;
    std::vector<uint32_t> outputs;
};

std::vector<uint8_t> WriteSubstancePackage(const SubstancePackageContents& contents);
// False for anything but a whole, well-formed package.
bool ReadSubstancePackage(const void* data, size_t size, SubstancePackageContents& contents);

std::vector<uint8_t> WriteSubstanceBinary(const SubstancePackageContents& contents);
bool ReadSubstanceBinary(const void* data, size_t size, SubstancePackageContents& contents);
