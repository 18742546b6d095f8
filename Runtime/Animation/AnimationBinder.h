#pragma once
// Turns the address of an animated property, as a clip stores it (a Transform
// path below a root, a class ID, an attribute and, for script fields, the
// script), into a location that sampling writes to directly and a kind that
// says how: Transform position, rotation and scale, blend-shape weights,
// renderer material properties, and float or bool fields of any component.
#include <cstdint>
#include <map>
#include <set>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/EngineString.h"
#include "Runtime/Utilities/dynamic_array.h"

class MonoScript;
class Renderer;
class Transform;
class TypeTree;
namespace Rarod
{
class Material;
}

// The ELF hash of the bytes, taken as signed values.
uint32_t ComputeElfHash(const char* text);
// ELF(path) ^ classID ^ ELF(attribute); 0 and 1 become 2 (0 marks a hash not
// computed yet).
uint32_t ComputeBindingKeyHash(const char* path, int classID, const char* attribute);

// One distinct animated property of a component.
struct BindingKey
{
    EngineString path;
    int classID = 0;
    EngineString attribute;
    PPtr<MonoScript> script;
    uint32_t hash = 0;
    // Position of the key's bound-curve record; renumbered by BindCurveSet.
    mutable int index = 0;

    BindingKey() = default;
    // A cached hash of the same fields spares hashing them again; 0 computes it.
    BindingKey(const EngineString& path_, int classID_, const EngineString& attribute_, PPtr<MonoScript> script_,
               int index_, uint32_t cachedHash = 0);
    bool operator==(const BindingKey& other) const;
};

struct BindingKeyLess
{
    bool operator()(const BindingKey& a, const BindingKey& b) const;
};
typedef std::set<BindingKey, BindingKeyLess> BindingKeySet;

enum BoundCurveKind
{
    kUnbound = 0,
    kBindFloat = 1,
    kBindTransformRotation = 2,
    kBindTransformPosition = 3,
    kBindTransformScale = 4,
    kBindFloatToBool = 5,
    kBindBlendShape = 6,
    kBindMaterialFloat = 7,
    kBindMaterialColor = 8,
    kBindMaterialScaleAndOffset = 10
};

enum
{
    kBoundCurveKindMask = 0xF,
    // Blend-shape indices live in bits 4-31.
    kMaxBlendShapeIndex = 268435456,
    kMaterialPropertyMask = 0xFFFFFF
};

struct BoundCurve
{
    int targetInstanceID = 0;
    // An address inside the target (kinds 1-5), the renderer (kind 6), or a
    // material index (single binding) or an index into the material targets
    // (a bound set) for kinds 7-10.
    void* location = nullptr;
    uint32_t kindWord = 0;
    // Filled by sampling.
    uint32_t activeStateMask = 0;
    Object* targetObject = nullptr;

    int GetKind() const { return int(kindWord & kBoundCurveKindMask); }
    int GetLocationIndex() const { return int(reinterpret_cast<intptr_t>(location)); }
    void SetLocationIndex(int index) { location = reinterpret_cast<void*>(intptr_t(index)); }
    // Kinds 7-10: the shader property ID and the component.
    int GetMaterialPropertyID() const { return int((kindWord >> 4) & kMaterialPropertyMask); }
    int GetMaterialComponent() const { return int((kindWord >> 28) & 0xF); }
    // Kind 6: the blend-shape index.
    int GetBlendShapeIndex() const { return int(kindWord >> 4); }
};

// A renderer's material slot that material curves write to.
struct MaterialTarget
{
    int materialIndex = 0;
    Renderer* renderer = nullptr;
};

typedef dynamic_array<BoundCurve> BoundCurves;
typedef dynamic_array<MaterialTarget> MaterialTargets;
typedef dynamic_array<Transform*> BoundTransforms;

class AnimationBinder
{
public:
    AnimationBinder() = default;
    ~AnimationBinder();
    AnimationBinder(const AnimationBinder&) = delete;
    AnimationBinder& operator=(const AnimationBinder&) = delete;

    static AnimationBinder& GetInstance();

    // True when the key's property was found and bound; material kinds keep
    // the material index in the location.
    bool BindCurve(const BindingKey& key, BoundCurve& record, Transform& root);
    // Binds every key; unbound keys leave the set and the others are
    // renumbered densely in their old order. Transform keys mark their
    // transforms; the top-most marked ones are listed once each, and the
    // mask gains 1 position, 2 rotation, 8 scale.
    void BindCurveSet(BindingKeySet& keys, Transform& root, BoundCurves& records, MaterialTargets& materials,
                      BoundTransforms& transforms, int& transformChangeMask);
    bool GetBinding(int classID, Object& target, const EngineString& attribute, void*& location, uint32_t& kindWord);
    // The renderer's own instance of the material at the index; null when
    // the index is negative or not below the material count.
    static Rarod::Material* GetBoundMaterial(const MaterialTarget& target);

    // The type trees built so far, one per exact component class (scripts' are never kept).
    size_t GetCachedTypeTreeCount() const { return m_TypeTrees.size(); }

private:
    Object* FindTarget(const BindingKey& key, Transform& root, Transform*& transform);
    bool GetGenericBinding(int classID, Object& target, const char* attribute, void*& location, uint32_t& kindWord);

    std::map<int, TypeTree*> m_TypeTrees;
};

// Kind 6: the weight of the record's blend shape on its renderer. The caller
// checks first that the record's target still lives.
void SetBoundBlendShapeWeight(const BoundCurve& record, float weight);
float GetBoundBlendShapeWeight(const BoundCurve& record);

// The float kinds whose value lands in the target object's own data (1, 5
// and 6); after such writes the object takes its post-load hook.
inline bool WritesObjectData(int kind)
{
    return kind == kBindFloat || kind == kBindFloatToBool || kind == kBindBlendShape;
}
inline bool IsMaterialKind(int kind)
{
    return kind == kBindMaterialFloat || kind == kBindMaterialColor || kind == kBindMaterialScaleAndOffset;
}
// Writes a float curve's value by the record's kind: 1 the float, 5 one
// byte (1 beyond +-0.001), 6 the blend-shape weight, 7, 8 and 10 the float,
// the colour component or the texture scale-and-offset component of the
// target's material (nothing when there is none); other kinds nothing. The
// post-load hook is the caller's.
void WriteBoundFloat(const BoundCurve& record, float value, const MaterialTarget& materialTarget);

// Binding a material property attribute ("_Color.a", "[1]._MainTex.offset.y"
// ...): the kind word and the material index; false when it names none.
bool ParseMaterialAttribute(const char* attribute, uint32_t& kindWord, int& materialIndex);
