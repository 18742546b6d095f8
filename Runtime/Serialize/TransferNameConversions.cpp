/*
 * Fills and owns one process-wide registry with two tables: stored type names mapped to type names
 * they may be read as, and a class with a current field name mapped to its older names. The
 * registry comes into being at the start-up callback or at the first call of the getter, whichever
 * is earlier, and the clean-up callback deletes it. Both tables keep the pointers they are given,
 * so a string must outlive the registry.
 */
#include "Runtime/Serialize/TransferNameConversions.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

void TransferNameConversions::AddTypeConversion(const char* storedType, const char* readableType)
{
    // Equal keys keep their insertion order.
    m_TypeConversions.insert(std::make_pair(storedType, readableType));
}

void TransferNameConversions::AddFieldRename(const char* className, const char* olderName, const char* currentName)
{
    // The index operator makes an empty set for a new class and field. Names compare by text, so
    // adding the same older name twice stores it once.
    m_FieldRenames[ClassAndField(className, currentName)].insert(olderName);
}

void TransferNameConversions::Clear()
{
    m_TypeConversions.clear();
    m_FieldRenames.clear();
}

static TransferNameConversions* s_NameConversions = nullptr;

static void CreateTransferNameConversions()
{
    if (s_NameConversions == nullptr)
        s_NameConversions = RAROD_NEW(TransferNameConversions, kMemManager);
}

static void DestroyTransferNameConversions()
{
    RAROD_DELETE(s_NameConversions, kMemManager);
    // With the pointer back at null, a later GetTransferNameConversions makes a new registry
    // instead of returning freed memory.
    s_NameConversions = nullptr;
}

static RegisterRuntimeInitializeAndCleanup s_NameConversionsCallbacks(CreateTransferNameConversions,
                                                                      DestroyTransferNameConversions);

TransferNameConversions& GetTransferNameConversions()
{
    CreateTransferNameConversions(); // for callers that run before the start-up callbacks
    return *s_NameConversions;
}

void RegisterDefaultTypeConversions()
{
    // Each row is the stored name, then the readable one. A stored name may repeat: "Vector3f" can
    // be read as "Vector2f" or as "Vector4f".
    static const char* const kConversions[][2] = {
        {"PPtr<TransformComponent>", "PPtr<Transform>"},
        {"PPtr<FileTexture>", "PPtr<Texture2D>"},
        {"PPtr<FileTexture>", "PPtr<Texture>"},
        {"PPtr<Animation>", "PPtr<AnimationClip>"},
        {"PPtr<GOComponent>", "PPtr<Component>"},
        {"PPtr<Script>", "PPtr<TextAsset>"},
        {"UniqueIdentifier", "GUID"},
        {"Vector3f", "Vector2f"},
        {"Vector3f", "Vector4f"},
        {"vector_set", "set"},
        {"vector_map", "map"},
        {"map", "vector"},
        {"set", "vector"},
        {"list", "vector"},
        {"deque", "vector"},
        {"dynamic_array", "vector"},
        {"TypelessData", "dynamic_array"},
        {"tricky_vector", "vector"},
        {"PPtr<DataTemplate>", "PPtr<Prefab>"},
        {"PPtr<EditorExtension>", "PPtr<Object>"},
        {"GUIStyle", "vector"},
        {"Generic Mono", "GUIStyle"},
        {"Generic Mono", "RectOffset"},
        {"Generic Mono", "GUIStyleState"},
        {"PPtr<$Texture2D>", "PPtr<Texture2D>"},
        {"PPtr<$Font>", "PPtr<Font>"},
        {"PPtr<AvatarBodyMask>", "PPtr<AvatarMask>"},
        {"AvatarSkeletonMaskElement", "TransformMaskElement"},
    };
    TransferNameConversions& conversions = GetTransferNameConversions();
    // The table is a multimap, so a second run would add every pair again.
    for (const auto& c : kConversions)
        conversions.AddTypeConversion(c[0], c[1]);
}
