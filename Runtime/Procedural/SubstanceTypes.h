/*
 * Plain records whose Transfer methods hand each saved field to a transfer object under its name,
 * so one template can serve any kind of transfer. SubstanceInput nests a SubstanceValue and a list
 * of SubstanceEnumItem, and their Transfer code runs as part of its own. The order of calls and
 * the name strings describe the saved layout, so a change to either changes the data format.
 */
#pragma once
// The records procedural materials and textures keep: inputs and their
// values, enumeration items, baked texture parameters and the material hash.
#include <cstdint>
#include <set>
#include <vector>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/EngineString.h"

struct Hash128
{
    uint8_t bytes[16] = {};

    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The sixteen bytes are saved as separately named fields, not as one array, so every byte
        // needs its own string here.
        static const char* const kNames[16] = {"bytes[0]",  "bytes[1]",  "bytes[2]",  "bytes[3]",
                                               "bytes[4]",  "bytes[5]",  "bytes[6]",  "bytes[7]",
                                               "bytes[8]",  "bytes[9]",  "bytes[10]", "bytes[11]",
                                               "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(bytes[i], kNames[i]);
    }
};

// Does not record which part is in use: the scalars and the texture are both saved each time, and
// the type and internalType of the owning input tell a reader what to look at.
struct SubstanceValue
{
    float scalar[4] = {0, 0, 0, 0};
    PPtr<Texture2D> texture;

    static const char* GetTypeString() { return "SubstanceValue"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(scalar[0], "scalar[0]");
        transfer.Transfer(scalar[1], "scalar[1]");
        transfer.Transfer(scalar[2], "scalar[2]");
        transfer.Transfer(scalar[3], "scalar[3]");
        transfer.Transfer(texture, "texture");
    }
};

struct SubstanceEnumItem
{
    int value = 0;
    EngineString text;

    static const char* GetTypeString() { return "SubstanceEnumItem"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(value, "value");
        transfer.Transfer(text, "text");
        // Text has a variable length, so the position is realigned before the next item of the
        // list.
        transfer.AlignField();
    }
};

// Input types and component kinds the glue reads.
enum
{
    kSubstanceInputEnumeration = 7,
    kSubstanceInputTexture = 8,
    kSubstanceInputImage = 5,
};
// The numbers have a gap, so the component count is not one formula: floats have the value plus 1
// (2 gives 3), kSubstanceInt has one, and the kinds 8 to 10 have the value minus 6 (9 gives 3).
enum SubstanceInternalType
{
    kSubstanceFloat = 0,
    kSubstanceFloat2 = 1,
    kSubstanceFloat3 = 2,
    kSubstanceFloat4 = 3,
    kSubstanceInt = 4,
    kSubstanceInt2 = 8,
    kSubstanceInt3 = 9,
    kSubstanceInt4 = 10,
};
// Input flags.
enum
{
    // Separate bits that can be combined: changed and clamped together give 0x12. The flags field
    // is saved whole, so renumbering a bit would change the meaning of stored data.
    kSubstanceInputChanged = 0x2,
    kSubstanceInputLinkedDataReleased = 0x8,
    kSubstanceInputClamp = 0x10,
};

// The number of scalar components of a component kind; 0 for the kinds the
// glue does not copy (5 to 7 and above 10).
int SubstanceComponentCount(int internalType);
// "$outputsize" and "$randomseed": the inputs a material can fix into its binary.
bool IsSubstanceFixedInputName(const EngineString& name);
bool IsSubstanceIntegerKind(int internalType);

struct SubstanceInput
{
    EngineString name;
    EngineString label;
    EngineString group;
    int type = 0;
    SubstanceValue value;
    int internalType = 0;
    uint32_t internalIndex = 0;
    uint32_t internalIdentifier = 0;
    uint32_t shuffledIdentifier = 0; // inside the current packed binary; not saved
    float minimum = 0, maximum = 0, step = 0;
    uint32_t flags = 0;
    // A set, so an identifier added twice is kept once.
    std::set<uint32_t> alteredTexturesUID;
    std::vector<SubstanceEnumItem> enumValues;
    int kitInputIndex = -1; // found after packing; not saved

    static const char* GetTypeString() { return "SubstanceInput"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // Each string is followed by its own alignment, and reading has to repeat the same steps.
        // A new saved field needs a line here, or it keeps its default after loading.
        transfer.Transfer(name, "name");
        transfer.AlignField();
        transfer.Transfer(label, "label");
        transfer.AlignField();
        transfer.Transfer(group, "group");
        transfer.AlignField();
        transfer.Transfer(type, "type");
        transfer.Transfer(value, "value");
        transfer.Transfer(internalType, "internalType");
        transfer.Transfer(internalIndex, "internalIndex");
        transfer.Transfer(internalIdentifier, "internalIdentifier");
        transfer.Transfer(minimum, "minimum");
        transfer.Transfer(maximum, "maximum");
        transfer.Transfer(step, "step");
        transfer.Transfer(flags, "flags");
        transfer.Transfer(alteredTexturesUID, "alteredTexturesUID");
        transfer.Transfer(enumValues, "enumValues");
    }
};

struct TextureParameters
{
    int width = 0;
    int height = 0;
    int mipLevels = 0;
    // A fresh record is (0, 0, 0, 48), which ResetUploadedRecord in ProceduralTexture relies on
    // when it assigns a default one.
    int textureFormat = 48;

    static const char* GetTypeString() { return "TextureParameters"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(width, "width");
        transfer.Transfer(height, "height");
        transfer.Transfer(mipLevels, "mipLevels");
        transfer.Transfer(textureFormat, "textureFormat");
    }
    // All four fields must match: 256 by 256 with 1 level differs from the same size with 9.
    bool operator==(const TextureParameters& o) const
    {
        return width == o.width && height == o.height && mipLevels == o.mipLevels && textureFormat == o.textureFormat;
    }
};
