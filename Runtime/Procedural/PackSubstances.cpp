/*
 * Links the substance packages of a group of procedural materials into one binary, opens it with
 * the kit and lets the materials share the result through a counted record. PackSubstances pushes
 * each package to the linker, has ShuffleOutputs rearrange the texture channels, selects the
 * wanted outputs, then links or takes a cached binary. At the end each input is matched to its
 * index in the opened binary. While a material is being prepared, g_CallbackMaterial tells the
 * linker callback whose identifiers to update. A material that fails is flagged and dropped, and
 * the rest of the group goes on where it can.
 */
#include <algorithm>
#include <cstring>
#include <new>
#include "Kits/ProceduralKit/ProceduralKit.h"
#include "Runtime/Images/TextureFormat.h"
#include "Runtime/Procedural/ProceduralMaterial.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceGenerationService.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// The material whose outputs and inputs the linker's renumbering reaches.
ProceduralMaterial* g_CallbackMaterial = nullptr;

// Matches on the identifiers from the package, which stay fixed, and writes the new number to a
// separate field. A later renumbering of the same output or input therefore still finds it.
void LinkerRenumbered(SubstanceLinkerHandle*, int kind, uint32_t oldIdentifier, uint32_t newIdentifier)
{
    ProceduralMaterial* material = g_CallbackMaterial;
    if (material == nullptr)
        return;
    if (kind == 0)
    {
        for (ProceduralTexture* texture : material->GetTextures())
            if (texture != nullptr && texture->GetPackageOutputID() == oldIdentifier)
                texture->SetCurrentOutputID(newIdentifier);
    }
    else if (kind == 1)
    {
        for (SubstanceInput& input : material->GetInputs())
            if (input.internalIdentifier == oldIdentifier)
                input.shuffledIdentifier = newIdentifier;
    }
}

void MarkFailed(ProceduralMaterial& material, const char* message)
{
    ErrorStringObject(message, &material);
    material.AddSubstanceFlags(ProceduralMaterial::kFlagPackingFailed);
}

// Logs one message for the group, tied to no object, where MarkFailed names the material.
void MarkAllFailed(const std::vector<ProceduralMaterial*>& materials, const char* message)
{
    ErrorString(message);
    for (ProceduralMaterial* material : materials)
        material->AddSubstanceFlags(ProceduralMaterial::kFlagPackingFailed);
}

int KitFormatOf(int textureFormat)
{
    switch (textureFormat)
    {
    case kTexFormatDXT5:
        return 17;
    case kTexFormatPVRTC4_RGBA:
        return 7;
    case kTexFormatETC1_RGB:
        return 11;
    default:
        return 0;
    }
}

SubstanceLinkerChannel Channel(uint32_t output, int channel)
{
    return SubstanceLinkerChannel{output, channel, 0, 0.0f, 1.0f};
}

// Differs from Channel in the third field and in the range taken from the caller. ShuffleOutputs
// passes 1 and 0 for some channels, which reverses the range.
SubstanceLinkerChannel Leveled(uint32_t output, int channel, float low, float high)
{
    return SubstanceLinkerChannel{output, channel, 1, low, high};
}

// Owns a linker context and the handle made from it. Open may fail halfway and leave just the
// context set; Close copes with that, so callers simply return.
struct LinkerSession
{
    SubstanceLinkerContext* context = nullptr;
    SubstanceLinkerHandle* handle = nullptr;

    bool Open()
    {
        if (substanceLinkerContextInit(&context, kSubstanceLinkerApiVersion, kSubstanceLinkerPlatform) != 0)
            return false;
        if (substanceLinkerContextSetCallback(context, kSubstanceLinkerCallbackUIDCollision,
                                              reinterpret_cast<void*>(&LinkerRenumbered)) != 0)
            return false;
        return substanceLinkerHandleInit(&handle, context) == 0;
    }
    // The handle goes before the context it was made from. Clearing both pointers lets
    // PackSubstances close early without the destructor releasing them again.
    void Close()
    {
        if (handle != nullptr)
            substanceLinkerHandleRelease(handle);
        if (context != nullptr)
            substanceLinkerContextRelease(context);
        handle = nullptr;
        context = nullptr;
    }
    ~LinkerSession() { Close(); }
};

SubstanceContext* ServiceKitContext()
{
    SubstanceGenerationService* service = SubstanceGenerationService::Get();
    return service != nullptr ? service->GetKitContext() : nullptr;
}

// Reads each input's identifier from the kit's description of the package
// alone (inputs saved before the kit knew them).
bool DescribeInputs(ProceduralMaterial& material)
{
    SubstanceArchive* package = material.GetSubstancePackage();
    // A linker of its own keeps this trial link apart from the shared one, which goes on
    // collecting packages.
    LinkerSession temporary;
    if (!temporary.Open())
    {
        MarkFailed(material, "Failed to initialize substance linker");
        return false;
    }
    const void* data = nullptr;
    size_t size = 0;
    if (package == nullptr ||
        substanceLinkerHandlePushAssemblyMemory(temporary.handle, package->GetAssemblyData(),
                                                package->GetAssemblySize()) != 0)
    {
        MarkFailed(material, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
        return false;
    }
    if (substanceLinkerHandleLink(temporary.handle, &data, &size) != 0)
    {
        MarkFailed(material, "Failed to pack substances (substanceLinkerHandleLink)");
        return false;
    }
    // The linked bytes are used in place, without a copy. The temporary linker is closed on
    // return, after the kit handle has been released.
    SubstanceHandle* handle = nullptr;
    if (substanceHandleInit(&handle, ServiceKitContext(), data, size, nullptr) != 0)
    {
        MarkFailed(material, "Failed to pack substances (substanceHandleInit)");
        return false;
    }
    for (SubstanceInput& input : material.GetInputs())
    {
        SubstanceInputDescription description;
        // An input the kit cannot describe keeps the identifier it had, and the function still
        // succeeds.
        if (substanceHandleGetInputDesc(handle, input.internalIndex, &description) == 0)
            input.internalIdentifier = description.identifier;
    }
    substanceHandleRelease(handle);
    return true;
}

// The index of the kit input with the identifier, or -1.
int FindKitInput(SubstanceHandle* handle, uint32_t identifier)
{
    // Tries indices from 0 until the kit refuses one, so the number of inputs need not be known.
    SubstanceInputDescription description;
    for (uint32_t index = 0; substanceHandleGetInputDesc(handle, index, &description) == 0; ++index)
        if (description.identifier == identifier)
            return int(index);
    return -1;
}

} // namespace

// Also takes half-built records, as a null handle or null data is skipped. The handle is released
// before the bytes it was opened on, and bytes that belong to a package's cache are left alone.
// The record was built with placement new, hence the explicit destructor call before its memory is
// freed.
void DestroySubstanceLinkedData(SubstanceLinkedData* record)
{
    if (record->handle != nullptr)
        substanceHandleRelease(record->handle);
    if (record->ownsData && record->data != nullptr)
        RAROD_FREE(kMemSubstance, record->data);
    record->~SubstanceLinkedData();
    RAROD_FREE(kMemSubstance, record);
}

// Creates one rearranged output per texture and makes it the texture's current output. The package
// must have been pushed already, because the sources are the current output numbers. On failure it
// returns at once, and textures handled before that keep their new numbers.
bool ShuffleOutputs(ProceduralMaterial& material, SubstanceLinkerHandle* handle)
{
    const std::vector<ProceduralTexture*>& textures = material.GetTextures();
    for (ProceduralTexture* texture : textures)
    {
        if (texture == nullptr)
            continue;
        // Keeps the source number before the rearranged output replaces it further down;
        // PackSubstances selects outputs by this number.
        texture->SetSelectionID(texture->GetCurrentOutputID());
        texture->SetTextureFlag(ProceduralTexture::kFlagChangedByInputs, false);
        const uint32_t source = texture->GetCurrentOutputID();
        ProceduralTexture* alphaSource = nullptr;
        SubstanceLinkerChannel r, g, b, a;
        switch (texture->GetUsageMode())
        {
        case 3:
            r = g = b = Leveled(source, 1, 1.0f, 0.0f);
            a = Leveled(source, 0, 0.0f, 1.0f);
            break;
        case 4:
            r = Leveled(source, 0, 0.0f, 1.0f);
            g = Leveled(source, 1, 1.0f, 0.0f);
            b = Leveled(source, 2, 0.0f, 1.0f);
            a = Leveled(source, 3, 0.0f, 1.0f);
            break;
        default:
            r = Channel(source, 0);
            g = Channel(source, 1);
            b = Channel(source, 2);
            a = Channel(source, texture->GetOutputType() == 5 ? 0 : 3);
            // The first other texture whose output type matches supplies alpha from its channel 0;
            // without a match the alpha chosen above stays. A match earlier in the list already
            // has its rearranged number, a later one still its source number.
            if (texture->GetAlphaSource() != 0)
                for (ProceduralTexture* other : textures)
                    if (other != nullptr && other != texture && other->GetOutputType() == texture->GetAlphaSource())
                    {
                        alphaSource = other;
                        a = Channel(other->GetCurrentOutputID(), 0);
                        break;
                    }
            break;
        }
        SubstanceLinkerShuffle layout;
        // ARGB32 has alpha as its first channel, so the slots move by one.
        if (texture->GetDerivedFormat() == kTexFormatARGB32)
            layout = SubstanceLinkerShuffle{{a, r, g, b}};
        else
            layout = SubstanceLinkerShuffle{{r, g, b, a}};
        uint32_t reshaped = 0;
        if (substanceLinkerHandleCreateOutput(handle, &reshaped, KitFormatOf(texture->GetDerivedFormat()), 0, 2,
                                              &layout) != 0)
            return false;
        texture->SetCurrentOutputID(reshaped);
        for (SubstanceInput& input : material.GetInputs())
        {
            if (input.alteredTexturesUID.count(texture->GetPackageOutputID()) != 0)
                texture->SetTextureFlag(ProceduralTexture::kFlagChangedByInputs, true);
            // An input that alters the alpha source now alters this texture as well. If texture 3
            // takes its alpha from texture 7, an input whose set holds 7 gains 3.
            if (alphaSource != nullptr && input.alteredTexturesUID.count(alphaSource->GetPackageOutputID()) != 0)
            {
                input.alteredTexturesUID.insert(texture->GetPackageOutputID());
                texture->SetTextureFlag(ProceduralTexture::kFlagChangedByInputs, true);
            }
        }
    }
    return true;
}

// Materials already marked as failed are skipped. Those that succeed end up holding one shared
// record, while a failure of a step common to the group marks the materials still in it.
void PackSubstances(const std::vector<ProceduralMaterial*>& materials)
{
    if (materials.empty())
        return;
    LinkerSession shared;
    if (!shared.Open())
    {
        MarkAllFailed(materials, "Failed to initialize substance linker");
        return;
    }
    std::vector<SubstanceArchive*> givenPackages;
    // The flag on a package stops a second push when two materials use the same one. Each exit
    // after the first push has to clear it, or the next call would take the package as already
    // pushed to its new linker.
    auto clearGiven = [&] {
        for (SubstanceArchive* package : givenPackages)
            package->SetGivenToLinker(false);
        givenPackages.clear();
    };

    std::vector<ProceduralMaterial*> packed;
    for (ProceduralMaterial* material : materials)
    {
        if (material->IsPackingFailed())
            continue;
        // Set before the linker calls below, so that a renumbering they report reaches this
        // material.
        g_CallbackMaterial = material;
        // An earlier packing may have left a rearranged number here, so the textures start again
        // from the package's own.
        for (ProceduralTexture* texture : material->GetTextures())
            if (texture != nullptr)
                texture->SetCurrentOutputID(texture->GetPackageOutputID());
        std::vector<SubstanceInput>& inputs = material->GetInputs();
        // The first input stands for the whole list: an identifier of 0 there means that the
        // identifiers have yet to be read from the kit.
        if (!inputs.empty() && inputs.front().internalIdentifier == 0 && !DescribeInputs(*material))
            continue;
        // Has to come before the push, because the linker callback may replace this value and a
        // later reset would lose the new number.
        for (SubstanceInput& input : inputs)
            input.shuffledIdentifier = input.internalIdentifier;
        SubstanceArchive* package = material->GetSubstancePackage();
        if (package == nullptr || !package->WasGivenToLinker())
        {
            if (package == nullptr || substanceLinkerHandlePushAssemblyMemory(shared.handle, package->GetAssemblyData(),
                                                                              package->GetAssemblySize()) != 0)
            {
                MarkFailed(*material, "Failed to pack substance (substanceLinkerHandlePushAssemblyMemory)");
                continue;
            }
            package->SetGivenToLinker(true);
            givenPackages.push_back(package);
        }
        if (!ShuffleOutputs(*material, shared.handle))
        {
            MarkFailed(*material, "Failed to pack substance (ShuffleOutputs)");
            continue;
        }
        // These inputs become constants in the linked binary, so they may be missing from its
        // input list. The index check at the end allows for that.
        if ((material->GetSubstanceFlags() & ProceduralMaterial::kFlagFixedSizeAndSeed) != 0)
            for (SubstanceInput& input : inputs)
            {
                if (!IsSubstanceFixedInputName(input.name))
                    continue;
                uint32_t words[4];
                memcpy(words, input.value.scalar, sizeof words);
                if (substanceLinkerHandleSetConstantInput(shared.handle, input.shuffledIdentifier, words) != 0)
                    break;
            }
        packed.push_back(material);
    }
    g_CallbackMaterial = nullptr;

    // Starts from an empty selection so that just the outputs chosen below are linked. The
    // selection is shared, so a failure here affects the whole group.
    if (!packed.empty() && substanceLinkerHandleSelectOutputs(shared.handle, kSubstanceSelectClear, 0) != 0)
    {
        MarkAllFailed(packed, "Failed to pack substances (substanceLinkerHandleSelectOutputs)");
        packed.clear();
    }
    // Goes backwards so that erasing an entry does not shift the ones still to be visited.
    for (int i = int(packed.size()) - 1; i >= 0; --i)
    {
        ProceduralMaterial* material = packed[size_t(i)];
        for (ProceduralTexture* texture : material->GetTextures())
        {
            if (texture == nullptr)
                continue;
            if (substanceLinkerHandleSelectOutputs(shared.handle, kSubstanceSelectOne, texture->GetSelectionID()) !=
                0)
            {
                MarkFailed(*material, "Failed to pack substance (Substance_Linker_Select_Select)");
                packed.erase(packed.begin() + i);
                break;
            }
        }
    }
    if (packed.empty())
    {
        clearGiven();
        return;
    }

    void* memory = LabelledAllocateAligned(sizeof(SubstanceLinkedData), alignof(SubstanceLinkedData), kMemSubstance,
                                           kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__);
    if (memory == nullptr)
    {
        MarkAllFailed(packed, "Could not allocate memory for Substance data (PackSubstances)");
        clearGiven();
        return;
    }
    SubstanceLinkedData* record = new (memory) SubstanceLinkedData();
    // The cache serves a single clone with a package, and its key is the prototype name. The count
    // is taken after failures, so a larger group reduced to one material can qualify.
    ProceduralMaterial* single = packed.size() == 1 ? packed.front() : nullptr;
    const bool cachesBinary =
        single != nullptr && (single->GetSubstanceFlags() & ProceduralMaterial::kFlagClone) != 0 &&
        single->GetSubstancePackage() != nullptr;
    size_t cachedSize = 0;
    const uint8_t* cached =
        cachesBinary ? single->GetSubstancePackage()->FindLinkedBinary(single->GetPrototypeName(), &cachedSize)
                     : nullptr;
    // A cached binary saves the link but not the earlier steps, which set the output and input
    // numbers needed later. Its bytes stay with the package, so the record must not free them.
    if (cached != nullptr)
    {
        record->data = const_cast<uint8_t*>(cached);
        record->size = cachedSize;
        record->ownsData = false;
    }
    else
    {
        const void* linked = nullptr;
        size_t linkedSize = 0;
        if (substanceLinkerHandleLink(shared.handle, &linked, &linkedSize) != 0)
        {
            MarkAllFailed(packed, "Failed to pack substances (substanceLinkerHandleLink)");
            DestroySubstanceLinkedData(record);
            clearGiven();
            return;
        }
        // After a successful save the record points at the package's copy, found again by name,
        // and not at the linker's buffer.
        if (cachesBinary && single->GetSubstancePackage()->SaveLinkedBinary(single->GetPrototypeName(), linked,
                                                                             linkedSize))
        {
            record->data = const_cast<uint8_t*>(
                single->GetSubstancePackage()->FindLinkedBinary(single->GetPrototypeName(), &record->size));
            record->ownsData = false;
        }
        else
        {
            if (cachesBinary)
                WarningStringMsg("Failed to save SBSBIN data for material %s", single->GetName());
            // The linked bytes are still the linker's, and it is closed below, so the record needs
            // its own copy.
            record->data = static_cast<uint8_t*>(RAROD_MALLOC_NULL(kMemSubstance, linkedSize));
            if (record->data == nullptr)
            {
                MarkAllFailed(packed, "Could not allocate memory for Substance linked data");
                DestroySubstanceLinkedData(record);
                clearGiven();
                return;
            }
            memcpy(record->data, linked, linkedSize);
            record->size = linkedSize;
        }
    }
    clearGiven();
    // The bytes now lie in the record or in the package, so the linker can go before the kit opens
    // them.
    shared.Close();

    if (substanceHandleInit(&record->handle, ServiceKitContext(), record->data, record->size, nullptr) != 0)
    {
        MarkAllFailed(packed, "Failed to pack substances (substanceHandleInit)");
        // Keeps DestroySubstanceLinkedData from releasing a handle that was not opened.
        record->handle = nullptr;
        DestroySubstanceLinkedData(record);
        return;
    }
    for (ProceduralMaterial* material : packed)
    {
        bool ok = true;
        const bool fixed = (material->GetSubstanceFlags() & ProceduralMaterial::kFlagFixedSizeAndSeed) != 0;
        for (SubstanceInput& input : material->GetInputs())
        {
            // Indices refer to the joined binary, so the input is looked up by the number the
            // linker gave it and not by its index in its own package.
            input.kitInputIndex = FindKitInput(record->handle, input.shuffledIdentifier);
            if (input.kitInputIndex < 0 && !(fixed && IsSubstanceFixedInputName(input.name)))
                ok = false;
        }
        if (!ok)
        {
            MarkFailed(*material, "Failed to pack substances (SubstanceInputDesc)");
            continue;
        }
        // The count is the number of materials sharing the record: if three were packed and one
        // lacks an input, it ends at 2.
        material->SetLinkedData(record);
        ++record->count;
    }
    // No material took the record, so nothing else would free it.
    if (record->count == 0)
    {
        DestroySubstanceLinkedData(record);
    }
}
