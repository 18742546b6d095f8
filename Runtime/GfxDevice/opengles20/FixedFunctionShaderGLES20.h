#pragma once
// GLSL ES programs generated for the fixed-function state of a draw without
// a GPU program: the key that describes the state, the three orders that key
// the device's shader and program caches, the texts written for a key and
// the program object that links and feeds a generated pair.
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GpuProgramParamSet.h"
#include "Runtime/GfxDevice/opengles20/GlslGpuProgramGLES20.h"

enum
{
    kFixedFunctionUnitCount = 8
};

// Combiner descriptor fields.
enum
{
    kCombinerSourcePrevious = 0,
    kCombinerSourceTexture = 1,
    kCombinerSourceConstant = 2,
    kCombinerSourcePrimary = 3,

    kCombinerOperandColor = 0,
    kCombinerOperandAlpha = 1,
    kCombinerOperandOneMinusColor = 2,
    kCombinerOperandOneMinusAlpha = 3,

    kCombinerReplace = 0,
    kCombinerModulate,
    kCombinerAdd,
    kCombinerAddSigned,
    kCombinerSubtract,
    kCombinerLerp,
    kCombinerDot3,
    kCombinerDot3RGBA,
    kCombinerMultiplyAdd,
    kCombinerMultiplySubtract,

    kCombinerThreeArgument = 0x8000 // bit 15: bits 8-14 hold argument 2 and the operation
};

struct FixedFunctionKey
{
    uint32_t colorCombiners[kFixedFunctionUnitCount];
    uint32_t alphaCombiners[kFixedFunctionUnitCount];
    uint8_t cubeMap[kFixedFunctionUnitCount];
    int32_t texGen[kFixedFunctionUnitCount];
    int32_t unitCount;
    uint32_t lightTypes;        // 4 bits per light: 0 spot, 1 directional, 2 point
    uint32_t textureMatrixBits; // bit 2k: unit k uses its matrix; bit 2k+1: divided by w
    uint8_t lighting;
    uint8_t specular;
    uint8_t allDirectional;
    int8_t lightCount;
    int8_t fogMode;
    int8_t alphaFunction;
    uint8_t constantColor;
    uint8_t colorMaterialAmbientDiffuse;
    uint8_t colorMaterialEmission;
    uint8_t extraFlag; // always 0 as the device fills the key

    FixedFunctionKey() { Clear(); }
    // All 0, but the combiners (-1) and specular (1).
    void Clear();

    static bool LessVertex(const FixedFunctionKey& a, const FixedFunctionKey& b);
    static bool LessFragment(const FixedFunctionKey& a, const FixedFunctionKey& b);
    static bool LessProgram(const FixedFunctionKey& a, const FixedFunctionKey& b);
};

// A descriptor from its fields (two-argument operations).
uint32_t MakeCombiner(int operation, int source0, int operand0, int source1, int operand1, int scale);

std::string BuildFixedFunctionVertexShader(const FixedFunctionKey& key);
std::string BuildFixedFunctionFragmentShader(const FixedFunctionKey& key);

enum CombinerPart
{
    kCombinerWhole = 0,
    kCombinerColorPart = 1,
    kCombinerAlphaPart = 2
};
void EmitCombinerStage(std::string& out, int unit, uint32_t descriptor, CombinerPart part);
void EmitCombinerArgument(std::string& out, int unit, CombinerPart part, int operand, int source);

class FixedFunctionProgramGLES20
{
public:
    // From compiled shaders, which stay with the shader caches.
    FixedFunctionProgramGLES20(uint32_t vertexShader, uint32_t fragmentShader);
    ~FixedFunctionProgramGLES20();
    FixedFunctionProgramGLES20(const FixedFunctionProgramGLES20&) = delete;
    FixedFunctionProgramGLES20& operator=(const FixedFunctionProgramGLES20&) = delete;

    // Makes the program current and sends the sheet's values (the global
    // sheet when null). Textures are bound by the device's texture units.
    void ApplyUniforms(const ShaderScript::PropertySheet* sheet);

    uint32_t GLProgram() const { return m_Program; }
    GpuProgramParamSet& ParamSet() { return m_Params; }
    UniformValueCache& Cache() { return m_Cache; }

private:
    UniformValueCache m_Cache;
    uint32_t m_Program = 0;
    uint32_t m_VertexShader;
    uint32_t m_FragmentShader;
    GpuProgramParamSet m_Params;
};
