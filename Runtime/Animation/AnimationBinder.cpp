/*
 * Turns curve addresses, each made of a transform path, a class, a script and an attribute text,
 * into records that say where and how to write a value. BindCurveSet handles a whole key set: it
 * finds each target, asks GetBinding for a location and a packed kind word, drops the keys that
 * fail and collects the animated transforms. WriteBoundFloat and the blend shape accessors then
 * work from the records without searching the hierarchy again. A location is a field pointer, a
 * renderer or a material index depending on the kind, so the kind has to be read first.
 */
#include "Runtime/Animation/AnimationBinder.h"
#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/Renderer.h"
#include "Runtime/Filters/Mesh/SkinnedMeshRenderer.h"
#include "Runtime/GfxDevice/FastPropertyName.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TransferFlags.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/RegisterRuntimeInitializeAndCleanup.h"

namespace
{
AnimationBinder* s_Binder = nullptr;

// A process whose test main ran the start-up callbacks runs them again when
// it starts a player: the binder made first stays.
void CreateAnimationBinder()
{
    if (s_Binder == nullptr)
        s_Binder = RAROD_NEW(AnimationBinder, kMemAnimation);
}

void DestroyAnimationBinder()
{
    RAROD_DELETE(s_Binder, kMemAnimation);
    // Cleared so that a later start-up, or a late GetInstance call, makes a new binder instead of
    // using the deleted one.
    s_Binder = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_BinderCallbacks(&CreateAnimationBinder, &DestroyAnimationBinder);

bool StartsWith(const char* text, const char* prefix)
{
    return strncmp(text, prefix, strlen(prefix)) == 0;
}

// Recurses over the whole subtree, because marks left by an earlier binding would otherwise be
// collected as if they belonged to the new one.
void ClearAnimatedMarks(Transform& transform)
{
    transform.SetAnimatedMark(false);
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChildPtr(i))
            ClearAnimatedMarks(*child);
}

// Depth first in child order; a marked transform stands for its subtree.
void CollectTopMostMarked(Transform& transform, BoundTransforms& out)
{
    // The parent is tested before its children, so no collected transform lies below another. With
    // A and its child B both marked, only A goes in.
    if (transform.HasAnimatedMark())
    {
        out.push_back(&transform);
        return;
    }
    for (int i = 0; i < transform.GetChildrenCount(); ++i)
        if (Transform* child = transform.GetChildPtr(i))
            CollectTopMostMarked(*child, out);
}

// "blendShapeWeights[i]" on a skinned mesh renderer: kind 6 with the index,
// the renderer as the location. A bad index is reported and binds nothing.
bool BindBlendShape(Object& target, const char* attribute, void*& location, uint32_t& kindWord)
{
    if (!StartsWith(attribute, "blendShapeWeights[") || strchr(attribute, ']') == nullptr ||
        !target.IsDerivedFrom<SkinnedMeshRenderer>())
        return false;
    // Clamped so that an index too long for an int still reads as out of range.
    const long parsed = strtol(strchr(attribute, '[') + 1, nullptr, 10);
    const int index = int(std::clamp<long>(parsed, INT_MIN, INT_MAX));
    SkinnedMeshRenderer& renderer = static_cast<SkinnedMeshRenderer&>(target);
    const int count = int(renderer.GetShapeWeights().size());
    if (index >= count)
    {
        ErrorStringMsg("BlendShape curve index (%d) on AnimationClip is higher than total BlendShape count (%d) on "
                       "renderer '%s'",
                       index, count, renderer.GetName());
        return false;
    }
    // The cast also catches negative indices, which pass the count test above: -1 becomes
    // 4294967295 and is refused here.
    if (uint32_t(index) >= uint32_t(kMaxBlendShapeIndex))
    {
        ErrorStringMsg("BlendShape curve index (%d) on AnimationClip is higher than total supported BlendShape count "
                       "(%d) on renderer '%s'",
                       index, int(kMaxBlendShapeIndex), renderer.GetName());
        return false;
    }
    location = &renderer;
    // The kind takes the low four bits and the index the bits above. Index 3 gives 6 | (3 << 4) =
    // 54, or 0x36.
    kindWord = uint32_t(kBindBlendShape) | (uint32_t(index) << 4);
    return true;
}
} // namespace

// Shifts in four bits per character and keeps the result below 2^28, so the next shift loses
// nothing. "ab" gives 0x61, then 0x610 + 0x62 = 0x672.
uint32_t ComputeElfHash(const char* text)
{
    uint32_t h = 0;
    // Characters are read as signed, so bytes above 127 are added as negative numbers. Reading
    // them as unsigned would change the hash of non-ASCII names and no longer match hashes
    // computed this way.
    for (const signed char* p = reinterpret_cast<const signed char*>(text); *p != 0; ++p)
    {
        h = (h << 4) + uint32_t(int32_t(*p));
        const uint32_t g = h & 0xF0000000u;
        // Folds the top four bits back into bits 4 to 7 before they are cleared, so early
        // characters of a long text still count.
        if (g != 0)
            h ^= g >> 24;
        h &= ~g;
    }
    return h;
}

// XOR ignores which text is the path and which the attribute, and equal texts cancel out, so
// different keys can share a hash. The key comparisons look at the full fields for that reason.
uint32_t ComputeBindingKeyHash(const char* path, int classID, const char* attribute)
{
    const uint32_t hash = ComputeElfHash(path) ^ uint32_t(classID) ^ ComputeElfHash(attribute);
    // Zero has to stay free, since the BindingKey constructor takes a cached hash of 0 to mean
    // that none was given.
    return hash < 2 ? 2 : hash;
}

// A nonzero cachedHash is taken as it is. It must equal what ComputeBindingKeyHash gives for the
// same fields, or equal keys will compare as different.
BindingKey::BindingKey(const EngineString& path_, int classID_, const EngineString& attribute_,
                       PPtr<MonoScript> script_, int index_, uint32_t cachedHash)
    : path(path_), classID(classID_), attribute(attribute_), script(script_),
      hash(cachedHash != 0 ? cachedHash : ComputeBindingKeyHash(path_.c_str(), classID_, attribute_.c_str())),
      index(index_)
{
}

// The hash comes first as a cheap way to reject. The index is left out: it says where the key's
// record lies, not which property it addresses.
bool BindingKey::operator==(const BindingKey& other) const
{
    return hash == other.hash && classID == other.classID && path == other.path && attribute == other.attribute &&
           script == other.script;
}

// Orders by hash and integers before comparing any text, so the order is not alphabetical. The
// index takes no part, which lets BindCurveSet renumber keys in place without disturbing their
// order.
bool BindingKeyLess::operator()(const BindingKey& a, const BindingKey& b) const
{
    if (a.hash != b.hash)
        return a.hash < b.hash;
    if (a.classID != b.classID)
        return a.classID < b.classID;
    if (a.script.GetInstanceID() != b.script.GetInstanceID())
        return a.script.GetInstanceID() < b.script.GetInstanceID();
    const int path = strcmp(a.path.c_str(), b.path.c_str());
    if (path != 0)
        return path < 0;
    return strcmp(a.attribute.c_str(), b.attribute.c_str()) < 0;
}

// The binder owns the cached type trees, so they are freed with it.
AnimationBinder::~AnimationBinder()
{
    for (auto& [classID, tree] : m_TypeTrees)
        RAROD_DELETE(tree, kMemAnimation);
    m_TypeTrees.clear();
}

AnimationBinder& AnimationBinder::GetInstance()
{
    if (s_Binder == nullptr)
        CreateAnimationBinder();
    return *s_Binder;
}

// Splits a text such as "[1]._Color.g" into material index 1, property "_Color" and component 1.
// Without a bracket the index is 0, and without a suffix the property is a plain float. On failure
// kindWord is left alone, but materialIndex may already have changed.
bool ParseMaterialAttribute(const char* attribute, uint32_t& kindWord, int& materialIndex)
{
    const char* property = attribute;
    materialIndex = 0;
    if (attribute[0] == '[')
    {
        const char* dot = strchr(attribute, '.');
        if (dot == nullptr)
            return false;
        materialIndex = atoi(attribute + 1);
        property = dot + 1;
    }
    int kind = kBindMaterialFloat, component = 0;
    EngineString name(property);
    if (const char* dot = strchr(property, '.'))
    {
        name = EngineString(property, size_t(dot - property));
        const char* suffix = dot + 1;
        const char last = attribute[strlen(attribute) - 1];
        switch (suffix[0])
        {
        case 'r':
            // Only a lone "r" counts as red; the other colour letters are matched on the first
            // character alone.
            if (suffix[1] != 0)
                return false;
            kind = kBindMaterialColor;
            component = 0;
            break;
        case 'x':
            kind = kBindMaterialColor;
            component = 0;
            break;
        case 'g':
        case 'y':
            kind = kBindMaterialColor;
            component = 1;
            break;
        case 'b':
        case 'z':
            kind = kBindMaterialColor;
            component = 2;
            break;
        case 'a':
        case 'w':
            kind = kBindMaterialColor;
            component = 3;
            break;
        case 's':
            kind = kBindMaterialScaleAndOffset;
            // The axis is the last character of the whole attribute. "_MainTex.scale.x" gives
            // component 0 and "_MainTex.scale.y" gives 1, while offsets use 2 and 3, so all four
            // fit one vector.
            component = last == 'x' ? 0 : 1;
            break;
        case 'o':
            kind = kBindMaterialScaleAndOffset;
            component = last == 'x' ? 2 : 3;
            break;
        default:
            return false;
        }
    }
    const int id = FastPropertyName::InternName(name.c_str());
    // Built-in names carry their table in the top bits: no room in the word.
    if (id < 0 || id > int(kMaterialPropertyMask))
        return false;
    // Kind in bits 0 to 3, property id from bit 4, component from bit 28. Id 5 with component 2
    // gives 0x20000050 plus the kind. A wider id would run into the component, hence the range
    // test above.
    kindWord = uint32_t(kind) | (uint32_t(id) << 4) | (uint32_t(component) << 28);
    return true;
}

// Finds a serialized field by its path in the target's type tree and accepts only floats and
// booleans. Integers and other types are refused, because the write side has no conversion for
// them.
bool AnimationBinder::GetGenericBinding(int classID, Object& target, const char* attribute, void*& location,
                                        uint32_t& kindWord)
{
    TypeTree scriptTree;
    const TypeTree* tree = nullptr;
    // The key's class finds components derived from it too: the layout is
    // the target's own class's.
    if (classID == CLASS_MonoBehaviour || target.HasPerInstanceTypeTree())
    {
        // A script's tree depends on its script: built for this call only.
        BuildObjectTypeTree(target, scriptTree, 0);
        tree = &scriptTree;
    }
    else
    {
        // A reference to the map slot, so the assignment below fills the cache. The tree is built
        // from the first target of a class and reused for later ones, which works because byte
        // offsets are relative to each object.
        TypeTree*& cached = m_TypeTrees[target.GetClassIDOfInstance()];
        if (cached == nullptr)
        {
            cached = RAROD_NEW(TypeTree, kMemAnimation);
            BuildObjectTypeTree(target, *cached, 0);
        }
        tree = cached;
    }
    const TypeTree* node = TypeTree::FindNodeByPath(*tree, attribute);
    if (node == nullptr)
        return false;
    // An offset of -1 means the field has no fixed place in the native object. Outside scripts
    // that ends the search.
    bool accepted = node->m_ByteOffset != -1;
    if (classID == CLASS_MonoBehaviour)
    {
        MonoBehaviour& behaviour = static_cast<MonoBehaviour&>(target);
        MonoObject* instance = behaviour.GetInstance();
        ScriptingClassPtr klass = behaviour.ScriptClass();
        if (instance == nullptr || klass == nullptr)
            return false;
        const uintptr_t start = reinterpret_cast<uintptr_t>(instance);
        const uintptr_t direct = reinterpret_cast<uintptr_t>(node->m_DirectPtr);
        // A direct pointer counts only inside the script instance itself. With the instance at
        // 0x1000 and a size of 0x40, addresses 0x1000 to 0x103F pass, while a field in a
        // separately allocated object is refused.
        accepted = accepted || (node->m_DirectPtr != nullptr && direct >= start &&
                                direct - start < uintptr_t(mono_class_instance_size(klass)));
    }
    if (!accepted)
        return false;
    int kind = kUnbound;
    if (node->m_Type == "float")
        kind = kBindFloat;
    else if (node->m_Type == "bool" || (node->m_Type == "UInt8" && (node->m_MetaFlag & kMetaIntegerIsBoolean)))
        kind = kBindFloatToBool;
    else
        return false;
    // The offset wins when both exist, and it is applied to this target rather than to the object
    // the tree was built from.
    location = node->m_ByteOffset != -1 ? static_cast<void*>(reinterpret_cast<char*>(&target) + node->m_ByteOffset)
                                        : node->m_DirectPtr;
    kindWord = uint32_t(kind);
    return true;
}

// Tries the special forms first and the type tree last. The special forms yield kinds of their
// own, which a plain field lookup could not tell apart.
bool AnimationBinder::GetBinding(int classID, Object& target, const EngineString& attribute, void*& location,
                                 uint32_t& kindWord)
{
    const char* text = attribute.c_str();
    // A failed blend shape attempt falls through, so ordinary float and bool fields of a skinned
    // renderer can still bind.
    if (classID == CLASS_SkinnedMeshRenderer && BindBlendShape(target, text, location, kindWord))
        return true;
    if (classID == CLASS_Material)
    {
        int materialIndex = 0;
        if (!ParseMaterialAttribute(text, kindWord, materialIndex))
            return false;
        // This is a number stored in a pointer, not an address. It must never be dereferenced, and
        // BindCurveSet later replaces it with a table index.
        location = reinterpret_cast<void*>(intptr_t(materialIndex));
        return true;
    }
    if (classID == CLASS_Transform)
    {
        Transform& transform = static_cast<Transform&>(target);
        if (attribute == "m_LocalPosition")
        {
            // The address of the transform's own member is kept, so the record is valid only while
            // that transform exists.
            location = const_cast<Vector3f*>(&transform.GetLocalPosition());
            kindWord = kBindTransformPosition;
            return true;
        }
        if (attribute == "m_LocalScale")
        {
            location = const_cast<Vector3f*>(&transform.GetLocalScale());
            kindWord = kBindTransformScale;
            return true;
        }
        if (attribute == "m_LocalRotation")
        {
            location = const_cast<Quaternionf*>(&transform.GetLocalRotation());
            kindWord = kBindTransformRotation;
            return true;
        }
    }
    return GetGenericBinding(classID, target, text, location, kindWord);
}

// An empty path means the root itself. The transform is handed back even when the component is
// missing, and is null when the path leads nowhere.
Object* AnimationBinder::FindTarget(const BindingKey& key, Transform& root, Transform*& transform)
{
    transform = key.path.empty() ? &root : root.FindChildByPath(key.path.c_str());
    if (transform == nullptr)
        return nullptr;
    Rarod::GameObject* go = transform->GetGameObjectPtr();
    if (go == nullptr)
        return nullptr;
    // Materials are not components, so a material curve is looked up on the object's renderer.
    const int classID = key.classID == CLASS_Material ? CLASS_Renderer : key.classID;
    return FindComponentForScript(*go, classID, key.script.Resolve());
}

// Binds one curve and leaves the record untouched on failure. For a material curve the location
// stays the raw material index, unlike in BindCurveSet, so it cannot be used to look up a
// MaterialTargets table.
bool AnimationBinder::BindCurve(const BindingKey& key, BoundCurve& record, Transform& root)
{
    Transform* transform = nullptr;
    Object* target = FindTarget(key, root, transform);
    if (target == nullptr)
        return false;
    void* location = nullptr;
    uint32_t kindWord = 0;
    if (!GetBinding(key.classID, *target, key.attribute, location, kindWord))
        return false;
    record.targetInstanceID = target->GetInstanceID();
    record.location = location;
    record.kindWord = kindWord;
    record.targetObject = target;
    return true;
}

// Each key's index names its slot in records, so the indices must be distinct and below the number
// of keys. Keys that cannot be bound are removed from the caller's set. The materials table is not
// cleared here: entries already in it are reused and keep their positions.
void AnimationBinder::BindCurveSet(BindingKeySet& keys, Transform& root, BoundCurves& records,
                                   MaterialTargets& materials, BoundTransforms& transforms, int& transformChangeMask)
{
    records.clear();
    records.resize_initialized(keys.size(), BoundCurve());
    transforms.clear();
    transformChangeMask = 0;
    ClearAnimatedMarks(root);

    for (BindingKeySet::iterator key = keys.begin(); key != keys.end();)
    {
        if (key->index < 0 || size_t(key->index) >= records.size())
        {
            // Erasing returns the next key, which is why the loop advances by hand and only when a
            // key is kept.
            key = keys.erase(key);
            continue;
        }
        BoundCurve& record = records[size_t(key->index)];
        record = BoundCurve();
        Transform* transform = nullptr;
        Object* target = FindTarget(*key, root, transform);
        void* location = nullptr;
        uint32_t kindWord = 0;
        if (target == nullptr || !GetBinding(key->classID, *target, key->attribute, location, kindWord))
        {
            // The record was reset above and stays unbound; the compaction below recognises
            // dropped slots by that.
            key = keys.erase(key);
            continue;
        }
        if (key->classID == CLASS_Transform)
        {
            transform->SetAnimatedMark(true);
            const char* attribute = key->attribute.c_str();
            // A prefix test, so a curve on a single component such as "m_LocalPosition.x" that
            // binds as a float still reports a position change.
            if (StartsWith(attribute, "m_LocalRotation"))
                transformChangeMask |= 2;
            else if (StartsWith(attribute, "m_LocalPosition"))
                transformChangeMask |= 1;
            else if (StartsWith(attribute, "m_LocalScale"))
                transformChangeMask |= 8;
        }
        record.targetInstanceID = target->GetInstanceID();
        record.location = location;
        record.kindWord = kindWord;
        record.targetObject = target;
        // Relies on the material kinds having the highest values. The cast to Renderer holds
        // because FindTarget searched for that class.
        if (record.GetKind() >= kBindMaterialFloat)
        {
            MaterialTarget pair;
            pair.materialIndex = record.GetLocationIndex();
            pair.renderer = static_cast<Renderer*>(target);
            // Curves on the same renderer and material share one entry: "_Color.r" and "_Color.g"
            // on material 0 end up with the same table index.
            size_t found = 0;
            while (found < materials.size() &&
                   (materials[found].renderer != pair.renderer || materials[found].materialIndex != pair.materialIndex))
                ++found;
            if (found == materials.size())
                materials.push_back(pair);
            record.SetLocationIndex(int(found));
        }
        ++key;
    }

    // Both counts started equal, so a smaller key set means that at least one key was dropped.
    if (keys.size() < records.size())
    {
        if (keys.empty())
        {
            records.clear();
            return;
        }
        // Dense again, in index order: each key moves down by the records
        // dropped before its own.
        dynamic_array<int> newIndex(records.size(), -1);
        // With four records and number 1 dropped, newIndex becomes 0, -1, 1, 2. Records are moved
        // forward in place, which works because kept never passes i.
        size_t kept = 0;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].GetKind() != kUnbound)
            {
                newIndex[i] = int(kept);
                records[kept++] = records[i];
            }
        records.resize_uninitialized(kept);
        for (const BindingKey& key : keys)
            key.index = newIndex[size_t(key.index)];
    }
    // Runs last because it reads the marks set during the loop.
    CollectTopMostMarked(root, transforms);
}

void SetBoundBlendShapeWeight(const BoundCurve& record, float weight)
{
    static_cast<SkinnedMeshRenderer*>(record.location)->SetShapeWeight(record.GetBlendShapeIndex(), weight);
}

float GetBoundBlendShapeWeight(const BoundCurve& record)
{
    const dynamic_array<float>& weights = static_cast<const SkinnedMeshRenderer*>(record.location)->GetShapeWeights();
    // The renderer may have lost its mesh, and so its weights, since binding.
    const size_t index = size_t(record.GetBlendShapeIndex());
    return index < weights.size() ? weights[index] : 0.0f;
}

// Writes one scalar according to the record's kind. Whole-vector transform kinds are not handled
// here and return without writing. materialTarget is used only for material kinds.
void WriteBoundFloat(const BoundCurve& record, float value, const MaterialTarget& materialTarget)
{
    const int kind = record.GetKind();
    switch (kind)
    {
    case kBindFloat:
        // Copied as bytes, since the location is untyped.
        memcpy(record.location, &value, sizeof(value));
        return;
    // A small band around zero counts as false: 0.0005 gives 0, while 0.5 and -0.5 give 1.
    case kBindFloatToBool:
        *static_cast<uint8_t*>(record.location) = (value > 0.001f || value < -0.001f) ? 1 : 0;
        return;
    case kBindBlendShape:
        SetBoundBlendShapeWeight(record, value);
        return;
    default:
        break;
    }
    if (!IsMaterialKind(kind))
        return;
    Rarod::Material* material = AnimationBinder::GetBoundMaterial(materialTarget);
    // The value is dropped when the renderer no longer has that material slot.
    if (material == nullptr)
        return;
    const int property = record.GetMaterialPropertyID();
    if (kind == kBindMaterialFloat)
        material->SetFloat(property, value);
    else if (kind == kBindMaterialColor)
        material->SetColorComponent(property, record.GetMaterialComponent(), value);
    else
        material->SetTextureScaleOffsetComponent(property, record.GetMaterialComponent(), value);
}

// The range is tested on each call rather than at binding, because the renderer's material count
// can change in between.
Rarod::Material* AnimationBinder::GetBoundMaterial(const MaterialTarget& target)
{
    // The index comes from the clip's text: a negative one is refused too.
    if (target.renderer == nullptr || target.materialIndex < 0 ||
        target.materialIndex >= target.renderer->GetMaterialCount())
        return nullptr;
    return target.renderer->InstantiateMaterial(target.materialIndex, true).Resolve();
}
