#pragma once
// The built-in shader parameter values the device keeps for the property
// sheets, the five name tables that give built-in parameters their indices,
// and the per-program slots of the object matrices.
#include <cstdint>
#include <new>
#include "Runtime/GfxDevice/ShaderSheet.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector4.h"

enum
{
    kBuiltinObjectMatrixCount = 15,
    kBuiltinVectorCount = 118,
    kBuiltinMatrixCount = 15,
    kBuiltinTextureCount = 14,
};

// Indices used by the device itself.
enum
{
    kShaderVecLightPosition0 = 8,
    kShaderMatView = 0,
    kShaderMatProj = 1,
    kShaderMatViewProj = 2,
};

class BuiltinShaderParams
{
public:
    BuiltinShaderParams();
    ~BuiltinShaderParams() {}
    BuiltinShaderParams(const BuiltinShaderParams&) = delete;
    BuiltinShaderParams& operator=(const BuiltinShaderParams&) = delete;

    Vector4f& Vector(int index) { return m_Vectors[index]; }
    const Vector4f& Vector(int index) const { return m_Vectors[index]; }
    Matrix4x4f& Matrix(int index) { return m_Matrices[index]; }
    const Matrix4x4f& Matrix(int index) const { return m_Matrices[index]; }
    ShaderTexEnv& TexEnv(int index) { return reinterpret_cast<ShaderTexEnv*>(m_TexEnvStorage)[index]; }
    Vector4f& ObjectScale() { return m_ObjectScale; }
    const Vector4f& ObjectScale() const { return m_ObjectScale; }

    // The texture environments are made with the device and destroyed by
    // its DestroyBase, before the rest of the block goes.
    void ConstructTexEnvs();
    void DestroyTexEnvs();
    bool TexEnvsAlive() const { return m_TexEnvsAlive; }

private:
    Vector4f m_Vectors[kBuiltinVectorCount];
    Matrix4x4f m_Matrices[kBuiltinMatrixCount];
    alignas(ShaderTexEnv) unsigned char m_TexEnvStorage[sizeof(ShaderTexEnv) * kBuiltinTextureCount];
    Vector4f m_ObjectScale;
    bool m_TexEnvsAlive = false;
};

// Name tables; lookups compare whole names. The index is written only when
// the name is found.
void InitBuiltinParamNameTables();
void FreeBuiltinParamNameTables();
bool FindBuiltinObjectMatrixParam(const char* name, int& index);
bool FindObjectScaleParam(const char* name, int& index);
bool FindBuiltinVectorParam(const char* name, int& index);
bool FindBuiltinMatrixParam(const char* name, int& index);
bool FindBuiltinTextureParam(const char* name, int& index);
// No range check: callers pass valid indices.
const char* BuiltinObjectMatrixParamName(int index);
const char* BuiltinVectorParamName(int index);
const char* BuiltinMatrixParamName(int index);
const char* BuiltinTextureParamName(int index);

// Where the bound program keeps each object matrix and the object scale.
struct BuiltinParamSlots
{
    struct Slot
    {
        int32_t location = -1; // -1: not used by the program
        uint16_t rows = 0;     // or the vector size
        uint16_t columns = 0;
    };
    enum
    {
        kScaleSlot = kBuiltinObjectMatrixCount,
        kSlotCount = kBuiltinObjectMatrixCount + 1
    };
    Slot slots[kSlotCount];

    bool SetObjectMatrixSlot(const char* name, int location, int rows, int columns);
    bool SetScaleSlot(const char* name, int location, int size);
};
