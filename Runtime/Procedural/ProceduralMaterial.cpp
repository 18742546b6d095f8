/*
 * Connects a material to the textures generated for it: it resolves the package, image inputs and
 * output textures after loading, passes on changed input values and asks for new pixels. An
 * instance starts by sharing its source's textures and gets its own from CloneOutputs, normally on
 * the first RequestUpdate. m_Textures holds the saved references and m_PingedTextures the resolved
 * pointers at the same indices, so the two have to stay in step. One input mutex and one list of
 * live objects serve all materials, and ReloadAll walks that list when textures must be released
 * or restored.
 */
#include "Runtime/Procedural/ProceduralMaterial.h"
#include <algorithm>
#include <cmath>
#include "Kits/ProceduralKit/ProceduralKit.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Procedural/ProceduralTexture.h"
#include "Runtime/Procedural/SubstanceGenerationService.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
// The list is built on first use, so it exists before the first constructor adds to it, whatever
// the order of static initialization.
std::vector<ProceduralMaterial*>& LiveMaterials()
{
    static std::vector<ProceduralMaterial*> list;
    return list;
}

// The cast is unchecked, so the hook must be called with a procedural material.
Rarod::Material* CloneProcedural(Rarod::Material& source)
{
    return ProceduralMaterial::CloneForInstance(static_cast<ProceduralMaterial&>(source));
}
} // namespace

// Tells how many of the four scalar slots a type uses. The 0 for other types makes the clamping
// loop and the copy in ApplyInputValue do nothing.
int SubstanceComponentCount(int internalType)
{
    switch (internalType)
    {
    case kSubstanceFloat:
    case kSubstanceInt:
        return 1;
    case kSubstanceFloat2:
    case kSubstanceInt2:
        return 2;
    case kSubstanceFloat3:
    case kSubstanceInt3:
        return 3;
    case kSubstanceFloat4:
    case kSubstanceInt4:
        return 4;
    default:
        return 0;
    }
}

bool IsSubstanceFixedInputName(const EngineString& name)
{
    return name == "$outputsize" || name == "$randomseed";
}

// The range test needs the two-, three- and four-component integer kinds to have consecutive
// values in the enum.
bool IsSubstanceIntegerKind(int internalType)
{
    return internalType == kSubstanceInt || (internalType >= kSubstanceInt2 && internalType <= kSubstanceInt4);
}

RAROD_IMPLEMENT_CLASS(ProceduralMaterial, false)
RAROD_IMPLEMENT_OBJECT_SERIALIZE(ProceduralMaterial)

void ProceduralMaterial::DeclareClass()
{
    // Deliberately not registered; see the header.
}

// One mutex covers the inputs of all materials. It is never deleted, so a material destroyed
// during program exit can still lock it.
Mutex& ProceduralMaterial::InputMutex()
{
    static Mutex* mutex = new Mutex;
    return *mutex;
}

int ProceduralMaterial::LiveCount()
{
    return int(LiveMaterials().size());
}

// The index is not checked and must lie in 0 to LiveCount() - 1. Destroying a material shifts the
// later ones down by one.
ProceduralMaterial* ProceduralMaterial::LiveAt(int index)
{
    return LiveMaterials()[size_t(index)];
}

void ProceduralMaterial::InstallHooks()
{
    SetProceduralMaterialCloneFunction(&CloneProcedural);
    SetProceduralMaterialReloadFunction(&ProceduralMaterial::ReloadAll);
}

// The update rate of 42 is in milliseconds. Generate-on-load is the behavior CloneForInstance sees
// in its early awake call, before it copies the source's own setting.
ProceduralMaterial::ProceduralMaterial(MemLabelId label, ObjectCreationMode mode)
    : Rarod::Material(label, mode), m_SubstancePackage(nullptr), m_LinkedData(nullptr), m_Width(9), m_Height(9),
      m_AnimationUpdateRate(42), m_LastAnimationUpdate(0.0f), m_Flags(0), m_LoadingBehavior(kLoadingGenerateOnLoad),
      m_RequestStamp(0)
{
    if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
        m_RequestStamp = service->GetGenerationCounter();
    LiveMaterials().push_back(this);
}

// Leaves the service before giving up the linked data. A texture's back pointer is cleared only if
// it names this material, because an instance that still shares its source's textures must not
// detach them from the source.
ProceduralMaterial::~ProceduralMaterial()
{
    // No generation worker exists, so leaving the service never waits on one.
    if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
        service->RemoveMaterial(*this);
    ReleaseLinkedData();
    // Textures destroyed before the material are no longer found.
    for (const PPtr<ProceduralTexture>& reference : m_Textures)
        if (ProceduralTexture* texture = dynamic_cast<ProceduralTexture*>(FindObjectByInstanceID(reference.GetInstanceID())))
            if (texture->GetSubstanceMaterial() == this)
                texture->SetSubstanceMaterial(nullptr);
    std::vector<ProceduralMaterial*>& live = LiveMaterials();
    live.erase(std::remove(live.begin(), live.end(), this), live.end());
}

// Sets the pointer and the saved reference together, since ResolveReferences later rebuilds the
// pointer from the reference.
void ProceduralMaterial::SetSubstancePackage(SubstanceArchive* package)
{
    m_SubstancePackage = package;
    m_SubstancePackagePPtr = package;
}

void ProceduralMaterial::SetTextures(const std::vector<ProceduralTexture*>& textures)
{
    m_Textures.assign(textures.begin(), textures.end());
    m_PingedTextures = textures;
}

// The slot becomes null instead of being erased, which keeps the later entries at the same index
// as in m_Textures. Loops over the resolved list therefore have to skip nulls.
void ProceduralMaterial::ForgetTexture(ProceduralTexture* texture)
{
    std::replace(m_PingedTextures.begin(), m_PingedTextures.end(), texture, static_cast<ProceduralTexture*>(nullptr));
}

// The result points into m_Inputs and is valid only until that vector changes, so callers use it
// while holding InputMutex. With duplicate names the first one wins.
SubstanceInput* ProceduralMaterial::FindInput(const EngineString& name)
{
    for (SubstanceInput& input : m_Inputs)
        if (input.name == name)
            return &input;
    return nullptr;
}

void ProceduralMaterial::FillPrototypeName()
{
    if (m_PrototypeName.empty())
        m_PrototypeName = GetName();
}

// After a threaded load, resolving and queueing were already done by AwakeOnLoadingThread, so that
// part is skipped. Registering for animation happens here in either case.
void ProceduralMaterial::AwakeAfterLoad(AwakeFromLoadMode mode)
{
    Rarod::Material::AwakeAfterLoad(mode);
    SubstanceGenerationService* service = SubstanceGenerationService::Get();
    if (mode != kDidLoadThreaded)
    {
        ResolveReferences(false);
        if (m_LoadingBehavior != kLoadingGenerateLater && service != nullptr)
            service->RequestGeneration(*this);
    }
    if ((m_Flags & kFlagAnimated) != 0 && service != nullptr)
        service->AddAnimated(*this);
}

// Only generate-on-load materials are queued here; the other behaviors just get their references
// resolved.
void ProceduralMaterial::AwakeOnLoadingThread()
{
    ResolveReferences(true);
    if (m_LoadingBehavior == kLoadingGenerateOnLoad)
        if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
            service->QueueForPacking(*this);
}

void ProceduralMaterial::ResolveReferences(bool onLoadingThread)
{
    // A new instance has no textures yet when it is first awakened, so that call ends here and
    // leaves its package alone.
    if (m_Textures.empty())
        return;
    const int packageID = m_SubstancePackagePPtr.GetInstanceID();
    Object* found = onLoadingThread ? FindObjectByInstanceID(packageID) : ResolveInstanceID(packageID);
    m_SubstancePackage = dynamic_cast<SubstanceArchive*>(found);
    // A reference that leads to nothing, or to an object of another type, is dropped so that it is
    // not looked up again.
    if (m_SubstancePackage == nullptr)
        m_SubstancePackagePPtr = PPtr<SubstanceArchive>();
    // Bake-and-discard materials go on without a package, because their textures can still be
    // linked to them.
    if (m_SubstancePackage == nullptr && m_LoadingBehavior != kLoadingBakeAndDiscard)
        return;
    for (int i = 0; i < int(m_Inputs.size()); ++i)
    {
        if (m_Inputs[size_t(i)].type != kSubstanceInputImage)
            continue;
        // There is one record per image input, found by its index, so resolving again updates the
        // record instead of adding a second.
        auto record = std::find_if(m_ImageInputs.begin(), m_ImageInputs.end(),
                                   [&](const ImageInput& image) { return image.inputIndex == i; });
        if (record == m_ImageInputs.end())
        {
            m_ImageInputs.push_back(ImageInput());
            // push_back may move the storage, so the iterator is taken again.
            record = m_ImageInputs.end() - 1;
            record->inputIndex = i;
        }
        record->texture = m_Inputs[size_t(i)].value.texture.Resolve();
    }
    // Entries added by the resize start as null and stay null if the loop below stops early.
    m_PingedTextures.resize(m_Textures.size(), nullptr);
    for (size_t i = 0; i < m_Textures.size(); ++i)
    {
        ProceduralTexture* texture = m_Textures[i].Resolve();
        m_PingedTextures[i] = texture;
        if (texture == nullptr)
            break;
        // A texture that already has a material keeps it. This lets an instance list its source's
        // textures without taking them over.
        if (texture->GetSubstanceMaterial() == nullptr)
            texture->SetSubstanceMaterial(this);
    }
    // Resolving does not mark the material as failed to pack: only packing does.
}

// Copies the settings and the references but not the linked data, which stays null until the
// instance is packed. The output textures are still those of the source when this returns.
ProceduralMaterial* ProceduralMaterial::CloneForInstance(ProceduralMaterial& source)
{
    ProceduralMaterial* clone = RAROD_NEW(ProceduralMaterial, source.GetMemoryLabel(), source.GetMemoryLabel(),
                                          kCreateObjectDefault);
    AssignNewInstanceID(clone);
    clone->SetDefaults();
    // This runs while the clone has no textures, so it resolves nothing; the call at the end does
    // that once the fields are copied.
    clone->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    clone->m_SubstancePackagePPtr = source.m_SubstancePackagePPtr;
    clone->m_SubstancePackage = source.m_SubstancePackage;
    clone->m_PrototypeName = source.m_PrototypeName;
    clone->m_Width = source.m_Width;
    clone->m_Height = source.m_Height;
    clone->m_Textures = source.m_Textures;
    clone->m_AnimationUpdateRate = source.m_AnimationUpdateRate;
    {
        Mutex::AutoLock lock(InputMutex());
        clone->m_Inputs = source.m_Inputs;
    }
    clone->m_LoadingBehavior = source.m_LoadingBehavior;
    // Takes over the source's flags except three, then sets two of those. A source with 0x24
    // (animated, fixed size and seed) gives 0x4 after the mask and 0x8C in the clone.
    clone->m_Flags = (source.m_Flags & ~uint32_t(kFlagCloneOutputsPending | kFlagFixedSizeAndSeed | kFlagClone)) |
                     kFlagCloneOutputsPending | kFlagClone;
    clone->ResolveReferences(false);
    return clone;
}

// Gives an instance its own output textures in place of the shared ones, then queues it for
// packing.
void ProceduralMaterial::CloneOutputs()
{
    // Cleared before the early return too, so the swap is tried only once. In a running game a
    // bake-and-discard instance keeps the shared textures.
    m_Flags &= ~uint32_t(kFlagCloneOutputsPending);
    if (IsGameRunning() && m_LoadingBehavior == kLoadingBakeAndDiscard)
        return;
    for (PPtr<ProceduralTexture>& reference : m_Textures)
        if (ProceduralTexture* prototype = reference.Resolve())
            reference = ProceduralTexture::CreateClone(*prototype, *this);
    {
        Mutex::AutoLock lock(InputMutex());
        for (SubstanceInput& input : m_Inputs)
            input.flags |= kSubstanceInputLinkedDataReleased;
    }
    // Emptied first so that no pointer to a source texture survives in a slot that resolving does
    // not reach.
    m_PingedTextures.clear();
    ResolveReferences(false);
    if (m_LoadingBehavior == kLoadingGenerateLater)
        m_Flags |= kFlagQueuedWhileRunning;
    if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
        service->QueueForPacking(*this);
}

// For an instance still waiting for its own textures, CloneOutputs already queues the work, so no
// second request is made.
void ProceduralMaterial::RequestUpdate()
{
    if ((m_Flags & kFlagCloneOutputsPending) != 0)
    {
        CloneOutputs();
        return;
    }
    if (IsGameRunning() && m_LoadingBehavior == kLoadingBakeAndDiscard)
        return;
    if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
        service->RequestGeneration(*this);
}

// The record is shared by materials packed together and counted: with a count of 3 this call
// leaves 2, and the last holder destroys it. The inputs are marked even if there was no record.
void ProceduralMaterial::ReleaseLinkedData()
{
    if (m_LinkedData != nullptr)
    {
        if (m_LinkedData->count <= 1)
            DestroySubstanceLinkedData(m_LinkedData);
        else
            --m_LinkedData->count;
        m_LinkedData = nullptr;
    }
    Mutex::AutoLock lock(InputMutex());
    for (SubstanceInput& input : m_Inputs)
        input.flags |= kSubstanceInputLinkedDataReleased;
}

// An enumeration value must equal one of the listed items, otherwise it becomes the first item.
// Other kinds are handled per component, and components beyond the type's size are left as they
// were.
void ProceduralMaterial::ClampInputValue(const SubstanceInput& input, float value[4])
{
    if (input.type == kSubstanceInputEnumeration && !input.enumValues.empty())
    {
        for (const SubstanceEnumItem& item : input.enumValues)
            if (float(item.value) == value[0])
                return;
        value[0] = float(input.enumValues.front().value);
        return;
    }
    const int count = SubstanceComponentCount(input.internalType);
    const bool integer = IsSubstanceIntegerKind(input.internalType);
    for (int i = 0; i < count; ++i)
    {
        float v = integer ? std::round(value[i]) : value[i];
        if ((input.flags & kSubstanceInputClamp) != 0)
        {
            // Integer limits are cut toward zero after the value is rounded. With a maximum of
            // 2.9, an input of 2.6 rounds to 3 and is then held to 2.
            const float low = integer ? float(int(input.minimum)) : input.minimum;
            const float high = integer ? float(int(input.maximum)) : input.maximum;
            v = std::min(std::max(v, low), high);
        }
        value[i] = v;
    }
}

// Writes the clamped value into the material and marks the input as changed. An unknown name is
// ignored.
void ProceduralMaterial::ApplyInputValue(const EngineString& name, const SubstanceValue& value)
{
    bool repack = false;
    {
        Mutex::AutoLock lock(InputMutex());
        SubstanceInput* input = FindInput(name);
        if (input == nullptr)
            return;
        float clamped[4] = {value.scalar[0], value.scalar[1], value.scalar[2], value.scalar[3]};
        ClampInputValue(*input, clamped);
        if (input->type == kSubstanceInputTexture)
            input->value.texture = value.texture;
        else
            // Kinds without a known size (5 to 7, above 10) copy nothing.
            std::copy(clamped, clamped + SubstanceComponentCount(input->internalType), input->value.scalar);
        input->flags |= kSubstanceInputChanged;
        // The first change to the output size or random seed clears the flag and asks for a
        // repack; later changes find it cleared and only store the value.
        if ((m_Flags & kFlagFixedSizeAndSeed) != 0 && IsSubstanceFixedInputName(name))
        {
            m_Flags &= ~uint32_t(kFlagFixedSizeAndSeed);
            repack = true;
        }
    }
    // Done after the block so that this function's own lock is released before repacking starts.
    if (repack)
    {
        ReleaseLinkedData();
        PackSubstances({this});
    }
}

// Unknown names are dropped before anything is queued. Nothing is generated until an update is
// requested, so several inputs can be set first.
void ProceduralMaterial::SetInputValue(const EngineString& name, const SubstanceValue& value)
{
    Mutex::AutoLock lock(InputMutex());
    if (FindInput(name) == nullptr)
        return;
    // Without a service the value would reach nobody: it goes into the material.
    if (SubstanceGenerationService* service = SubstanceGenerationService::Get())
        service->QueueInputChange(*this, name, value);
    else
        ApplyInputValue(name, value);
}

void ProceduralMaterial::UpdateAnimation(float time)
{
    if (m_AnimationUpdateRate <= 0)
        return;
    // With the rate at 42 and the last update at 1.0, a time of 1.03 is skipped and 1.05 goes
    // through. A time before 1.0 also goes through, so a clock that restarts does not stall the
    // animation.
    if (time >= m_LastAnimationUpdate && time <= m_LastAnimationUpdate + float(m_AnimationUpdateRate) / 1000.0f)
        return;
    m_LastAnimationUpdate = time;
    SubstanceValue value;
    value.scalar[0] = time;
    SetInputValue("$time", value);
    RequestUpdate();
}

// Handles each material in one of two ways: its textures are released and uploaded directly, or a
// new generation is requested that fills them again.
void ProceduralMaterial::ReloadAll(bool release, bool reupload)
{
    // Works on a copy, so sorting by instance ID leaves the live list in its own order.
    std::vector<ProceduralMaterial*> materials = LiveMaterials();
    if (materials.empty())
        return;
    std::sort(materials.begin(), materials.end(),
              [](ProceduralMaterial* a, ProceduralMaterial* b) { return a->GetInstanceID() < b->GetInstanceID(); });
    SubstanceGenerationService* service = SubstanceGenerationService::Get();
    // Work queued earlier is waited for first, before the textures' records and device copies
    // change.
    if (service != nullptr)
        service->WaitForQueue();
    for (ProceduralMaterial* material : materials)
    {
        for (ProceduralTexture* texture : material->m_PingedTextures)
            if (texture != nullptr)
                texture->ResetUploadedRecord();
        // Without a service no generation would restore the textures: they
        // are released and uploaded again as asked.
        if (material->m_LoadingBehavior == kLoadingBakeAndDiscard || (release && !reupload) || service == nullptr)
        {
            for (ProceduralTexture* texture : material->m_PingedTextures)
            {
                if (texture == nullptr)
                    continue;
                if (release)
                    texture->ReleaseFromDevice(false);
                if (reupload)
                    texture->ReuploadToDevice();
            }
        }
        else
            material->RequestUpdate();
    }
    // Waits for the updates requested in the loop, with the service's mode changed only for the
    // length of this block.
    if (service != nullptr)
    {
        SubstanceGenerationService::ScopedMode highPriority(*service, 3);
        service->WaitForQueue();
    }
}

template <class TransferFunction>
void ProceduralMaterial::Transfer(TransferFunction& transfer)
{
    // Fills an empty prototype name before writing, so that the saved data carries one.
    if constexpr (!TransferFunction::IsReading())
        FillPrototypeName();
    // The order of these calls is the order of the saved data, so moving one changes the layout.
    Super::Transfer(transfer);
    transfer.Transfer(m_Width, "m_Width");
    transfer.Transfer(m_Height, "m_Height");
    transfer.Transfer(m_Textures, "m_Textures");
    transfer.Transfer(m_Flags, "m_Flags");
    transfer.Transfer(m_LoadingBehavior, "m_LoadingBehavior");
    transfer.Transfer(m_SubstancePackagePPtr, "m_SubstancePackage");
    {
        Mutex::AutoLock lock(InputMutex());
        transfer.Transfer(m_Inputs, "m_Inputs");
    }
    transfer.Transfer(m_PrototypeName, "m_PrototypeName");
    transfer.AlignField();
    transfer.Transfer(m_AnimationUpdateRate, "m_AnimationUpdateRate");
    transfer.Transfer(m_Hash, "m_Hash");
    if constexpr (TransferFunction::IsReading())
    {
        // Bit 0x1 is never kept from loaded data. The name is filled again here for data saved
        // with an empty one.
        m_Flags &= ~uint32_t(0x1);
        FillPrototypeName();
    }
}
