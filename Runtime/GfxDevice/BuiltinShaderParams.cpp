/*
 * Translates the names of built-in shader parameters into indices and back, and sets the starting
 * values of the parameters. A static initialiser fills one table per kind of parameter; each keeps
 * its names by index and a sorted list for binary search. The slot setters at the end use the same
 * look-ups to record where a shader keeps a parameter. Freeing the tables empties them all, and
 * look-ups find nothing until they are initialised again.
 */
#include "Runtime/GfxDevice/BuiltinShaderParams.h"
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace
{
// A name's place is its index, so the order must match the constants used with it. A name too many
// does not compile; one too few leaves a null pointer, from which no string can be built.
const char* const kObjectMatrixNames[kBuiltinObjectMatrixCount] = {
    "glstate_matrix_mvp", "glstate_matrix_modelview0", "_Object2World", "_World2Object",
    "glstate_matrix_transpose_modelview0", "glstate_matrix_invtrans_modelview0", "glstate_matrix_texture0",
    "glstate_matrix_texture1", "glstate_matrix_texture2", "glstate_matrix_texture3", "glstate_matrix_texture4",
    "glstate_matrix_texture5", "glstate_matrix_texture6", "glstate_matrix_texture7", "_glesNormalMatrix"};

const char* const kObjectScaleName = "rarod_Scale";

// The aliases added in InitBuiltinParamNameTables refer to the shadow matrices by number, 5 to 8.
// A name inserted before them shifts those numbers.
const char* const kMatrixNames[kBuiltinMatrixCount] = {
    "rarod_MatrixV", "glstate_matrix_projection", "rarod_MatrixVP", "_WorldToCamera", "_CameraToWorld",
    "_World2Shadow", "_World2Shadow1", "_World2Shadow2", "_World2Shadow3", "rarod_LightmapMatrix", "_Projector",
    "_ProjectorDistance", "_ProjectorClip", "_GUIClipTextureMatrix", "_LightMatrix0"};

// Both spellings of grey are entries with an index of their own, not aliases.
const char* const kTextureNames[kBuiltinTextureCount] = {
    "white", "black", "red", "gray", "grey", "grayscaleRamp", "greyscaleRamp", "bump", "lightmap", "rarod_Lightmap",
    "rarod_LightmapInd", "rarod_LightmapThird", "_DitherMaskLOD", "rarod_RandomRotation16"};

// The vector names after the eight-light blocks and the ambient (33 on).
const char* const kVectorNamesFrom33[] = {
    "_WorldSpaceLightPos0", "_LightColor0", "_WorldSpaceCameraPos", "_ProjectionParams", "_ScreenParams",
    "_ZBufferParams", "_LightPositionRange", "rarod_Ambient", "rarod_LightmapFade", "_ShadowOffsets0",
    "_ShadowOffsets1", "_ShadowOffsets2", "_ShadowOffsets3", "_LightShadowData", "rarod_LightShadowBias",
    "_LightSplitsNear", "_LightSplitsFar", "rarod_ShadowSplitSpheres0", "rarod_ShadowSplitSpheres1",
    "rarod_ShadowSplitSpheres2", "rarod_ShadowSplitSpheres3", "rarod_ShadowSplitSqRadii",
    "rarod_ShadowFadeCenterAndType", "rarod_SHAr", "rarod_SHAg", "rarod_SHAb", "rarod_SHBr", "rarod_SHBg",
    "rarod_SHBb", "rarod_SHC", "_Time", "_SinTime", "_CosTime", "_PiTime", "rarod_DeltaTime", "rarod_4LightPosX0",
    "rarod_4LightPosY0", "rarod_4LightPosZ0", "rarod_4LightAtten0", "rarod_LightmapST", "rarod_FogStart",
    "rarod_FogEnd", "rarod_FogDensity", "rarod_FogColor", "rarod_ColorSpaceGrey", "rarod_NPOTScale",
    "rarod_CameraWorldClipPlanes0", "rarod_CameraWorldClipPlanes1", "rarod_CameraWorldClipPlanes2",
    "rarod_CameraWorldClipPlanes3", "rarod_CameraWorldClipPlanes4", "rarod_CameraWorldClipPlanes5",
    "white_TexelSize", "black_TexelSize", "red_TexelSize", "gray_TexelSize", "grey_TexelSize",
    "grayscaleRamp_TexelSize", "greyscaleRamp_TexelSize", "bump_TexelSize", "lightmap_TexelSize",
    "rarod_Lightmap_TexelSize", "rarod_LightmapInd_TexelSize", "rarod_LightmapThird_TexelSize",
    "_LightTextureB0_TexelSize", "_GUIClipTexture_TexelSize", "_DitherMaskLOD_TexelSize",
    "rarod_RandomRotation16_TexelSize", "_glesFFColor", "_glesTextureEnvColor0", "_glesTextureEnvColor1",
    "_glesTextureEnvColor2", "_glesTextureEnvColor3", "_glesTextureEnvColor4", "_glesTextureEnvColor5",
    "_glesTextureEnvColor6", "_glesTextureEnvColor7", "_glesFrontMaterial.emission", "_glesFrontMaterial.ambient",
    "_glesFrontMaterial.diffuse", "_glesFrontMaterial.specular", "_glesFrontMaterial.shininess",
    "_glesAlphaTestReference", "_glesFogColor", "_glesFogParams"};
// 33 is four blocks of eight lights plus the ambient. This catches a wrong number of names but not
// a wrong order.
static_assert(33 + sizeof(kVectorNamesFrom33) / sizeof(kVectorNamesFrom33[0]) == kBuiltinVectorCount,
              "vector table out of step");

struct NameEntry
{
    std::string name;
    int index;
};

// One table: names by index, and (name, index) pairs sorted by name with
// the aliases among them.
struct NameTable
{
    std::vector<std::string> byIndex;
    std::vector<NameEntry> sorted;

    void Add(const std::string& name) { byIndex.push_back(name); }
    // Call it after the last Add. Aliases enter the sorted list alone, so they can be looked up,
    // while the name given back for an index is always the main one.
    void Finish(std::initializer_list<NameEntry> aliases = {})
    {
        sorted.clear();
        for (size_t i = 0; i < byIndex.size(); ++i)
            sorted.push_back(NameEntry{byIndex[i], int(i)});
        sorted.insert(sorted.end(), aliases.begin(), aliases.end());
        std::sort(sorted.begin(), sorted.end(),
                  [](const NameEntry& a, const NameEntry& b) { return a.name < b.name; });
    }
    bool Find(const char* name, int& index) const
    {
        if (name == nullptr)
            return false;
        // Finds the first entry not less than the name, which is a match only if it is equal. This
        // relies on the list being sorted the way strings compare. On failure the caller's index
        // is left alone.
        auto it = std::lower_bound(sorted.begin(), sorted.end(), name,
                                   [](const NameEntry& e, const char* n) { return e.name.compare(n) < 0; });
        if (it == sorted.end() || it->name != name)
            return false;
        index = it->index;
        return true;
    }
};

struct NameTables
{
    NameTable objectMatrices, objectScale, vectors, matrices, textures;
    bool built = false;
};

// Constructed at the first call, so it exists when the static initialiser below uses it.
NameTables& Tables()
{
    static NameTables tables;
    return tables;
}

// Built by a static initialiser, so that every lookup finds them.
struct TablesAtStart
{
    TablesAtStart() { InitBuiltinParamNameTables(); }
} g_TablesAtStart;

std::string Numbered(const char* prefix, int n, const char* suffix = "")
{
    return prefix + std::to_string(n) + suffix;
}
} // namespace

void InitBuiltinParamNameTables()
{
    NameTables& t = Tables();
    // Calling it again is harmless; without this check every name would be added twice.
    if (t.built)
        return;
    for (const char* name : kObjectMatrixNames)
        t.objectMatrices.Add(name);
    t.objectMatrices.Finish();
    t.objectScale.Add(kObjectScaleName);
    t.objectScale.Finish();

    // Blocks of eight give colours 0 to 7, positions 8 to 15, spot directions 16 to 23 and
    // attenuations 24 to 31; the ambient follows at 32. The additions must stay in this order.
    for (int i = 0; i < 8; ++i)
        t.vectors.Add(Numbered("rarod_LightColor", i));
    for (int i = 0; i < 8; ++i)
        t.vectors.Add(Numbered("rarod_LightPosition", i));
    for (int i = 0; i < 8; ++i)
        t.vectors.Add(Numbered("glstate_light", i, "_spotDirection"));
    for (int i = 0; i < 8; ++i)
        t.vectors.Add(Numbered("rarod_LightAtten", i));
    t.vectors.Add("glstate_lightmodel_ambient");
    for (const char* name : kVectorNamesFrom33)
        t.vectors.Add(name);
    std::vector<NameEntry> vectorAliases;
    // The first four lights also answer to a second form of name: for light 2,
    // glstate_light2_diffuse is 2, glstate_light2_position 10 and glstate_light2_attenuation 26.
    // Spot directions carry that form already.
    for (int i = 0; i < 4; ++i)
    {
        vectorAliases.push_back(NameEntry{Numbered("glstate_light", i, "_diffuse"), i});
        vectorAliases.push_back(NameEntry{Numbered("glstate_light", i, "_position"), 8 + i});
        vectorAliases.push_back(NameEntry{Numbered("glstate_light", i, "_attenuation"), 24 + i});
    }
    t.vectors.Finish();
    // Finish takes a braced list only, so these aliases are appended afterwards and the list is
    // sorted again; the binary search would miss names otherwise.
    t.vectors.sorted.insert(t.vectors.sorted.end(), vectorAliases.begin(), vectorAliases.end());
    std::sort(t.vectors.sorted.begin(), t.vectors.sorted.end(),
              [](const NameEntry& a, const NameEntry& b) { return a.name < b.name; });

    for (const char* name : kMatrixNames)
        t.matrices.Add(name);
    // With or without the 0, the first shadow matrix is index 5, and BuiltinMatrixParamName(5)
    // still returns _World2Shadow.
    t.matrices.Finish({{"rarod_World2Shadow", 5},
                       {"rarod_World2Shadow0", 5},
                       {"rarod_World2Shadow1", 6},
                       {"rarod_World2Shadow2", 7},
                       {"rarod_World2Shadow3", 8}});
    for (const char* name : kTextureNames)
        t.textures.Add(name);
    t.textures.Finish();
    t.built = true;
}

void FreeBuiltinParamNameTables()
{
    // Replacing the whole object also clears the built flag, so a later initialisation fills the
    // tables again. Pointers returned by the name functions end here.
    Tables() = NameTables();
}

bool FindBuiltinObjectMatrixParam(const char* name, int& index)
{
    return Tables().objectMatrices.Find(name, index);
}

bool FindObjectScaleParam(const char* name, int& index)
{
    // The table has a single name, so a match gives index 0.
    return Tables().objectScale.Find(name, index);
}

bool FindBuiltinVectorParam(const char* name, int& index)
{
    return Tables().vectors.Find(name, index);
}

bool FindBuiltinMatrixParam(const char* name, int& index)
{
    return Tables().matrices.Find(name, index);
}

bool FindBuiltinTextureParam(const char* name, int& index)
{
    return Tables().textures.Find(name, index);
}

const char* BuiltinObjectMatrixParamName(int index)
{
    // The index is not checked: it must be one that the table holds, which also rules out a call
    // after the tables are freed.
    return Tables().objectMatrices.byIndex[index].c_str();
}

const char* BuiltinVectorParamName(int index)
{
    return Tables().vectors.byIndex[index].c_str();
}

const char* BuiltinMatrixParamName(int index)
{
    return Tables().matrices.byIndex[index].c_str();
}

const char* BuiltinTextureParamName(int index)
{
    return Tables().textures.byIndex[index].c_str();
}

// ---------------------------------------------------------------------------

BuiltinShaderParams::BuiltinShaderParams()
{
    for (Vector4f& v : m_Vectors)
        v = Vector4f(0, 0, 0, 0);
    // The first four light positions start as (1, 0, 0, 0); the other vectors, the last four
    // positions included, stay zero.
    for (int i = 0; i < 4; ++i)
        m_Vectors[kShaderVecLightPosition0 + i].x = 1.0f;
    // Zero matrices, not identities: a matrix must be set before it transforms anything.
    for (Matrix4x4f& m : m_Matrices)
        m.SetZero();
    m_ObjectScale = Vector4f(0, 0, 0, 0);
}

void BuiltinShaderParams::ConstructTexEnvs()
{
    if (m_TexEnvsAlive)
        return;
    // Constructs the entries in place in storage the object already has. The flag keeps a second
    // call from constructing over live entries.
    for (int i = 0; i < kBuiltinTextureCount; ++i)
        new (&TexEnv(i)) ShaderTexEnv();
    m_TexEnvsAlive = true;
}

void BuiltinShaderParams::DestroyTexEnvs()
{
    if (!m_TexEnvsAlive)
        return;
    // Ends the entries' lives but keeps their storage, so they can be constructed again later.
    for (int i = 0; i < kBuiltinTextureCount; ++i)
        TexEnv(i).~ShaderTexEnv();
    m_TexEnvsAlive = false;
}

// False means that the name is no built-in object matrix, and no slot is touched. Setting the same
// name again replaces its location and size.
bool BuiltinParamSlots::SetObjectMatrixSlot(const char* name, int location, int rows, int columns)
{
    int index = -1;
    if (!FindBuiltinObjectMatrixParam(name, index))
        return false;
    slots[index] = Slot{location, uint16_t(rows), uint16_t(columns)};
    return true;
}

bool BuiltinParamSlots::SetScaleSlot(const char* name, int location, int size)
{
    int index = -1;
    if (!FindObjectScaleParam(name, index))
        return false;
    // The scale has a fixed slot, so the index found is not used; its component count goes where a
    // matrix keeps its rows, with 0 columns.
    slots[kScaleSlot] = Slot{location, uint16_t(size), 0};
    return true;
}
