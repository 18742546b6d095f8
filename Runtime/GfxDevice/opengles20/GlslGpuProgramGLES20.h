#pragma once
// The ES 2.0 device's program object: a vertex and a fragment shader taken
// from preprocessor blocks of one text, linked with the engine's fixed
// attribute locations, their uniforms recorded in parameter sets, and fog
// variants made on demand. The compile, uniform and cache operations also
// serve the generated fixed-function programs.
#include <cstdint>
#include <string>
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/ShaderSheet.h"

class GpuProgramParamSet;
class UsedPropertyList;

// What was last sent to each uniform location of one linked program. A fresh
// cache knows no value, so the first set of every location is sent.
struct UniformValueCache
{
    float (*values)[4] = nullptr;
    int32_t count = 0;

    // Entries for every location of the set's single values and scale slot,
    // and for the extra locations a and b (-1 when absent).
    void Allocate(const GpuProgramParamSet& set, int extraA, int extraB);
    void Set1(int location, const float* v) { Set(location, v, 1); }
    void Set2(int location, const float* v) { Set(location, v, 2); }
    void Set3(int location, const float* v) { Set(location, v, 3); }
    void Set4(int location, const float* v) { Set(location, v, 4); }
    void Free();

private:
    void Set(int location, const float* v, int size);
};

// Splits `text`: the body of "#ifdef <tag>" ... its matching "#endif" into
// `block`, the text around it into `rest` (when given).
void ExtractShaderBlock(const char* tag, const std::string& text, std::string& block, std::string* rest);

// Compiles `shader` from `source`; prints the log on failure.
bool CompileGLSLShader(uint32_t shader, const char* source);
enum
{
    kGLSLLogShader = 1,
    kGLSLLogProgram = 2
};
void PrintGLSLLog(uint32_t object, int kind, const char* source);
// The engine's attribute names and their fixed locations.
struct GLSLAttribute
{
    const char* name;
    int location;
    const char* channel;
    int targetSlot;
};
const GLSLAttribute* GLSLAttributeTable(int& count);
void BindGLSLVertexAttributes(const char* vertexSource, ChannelBindings& bindings, uint32_t program);
void CopyGLSLAttributeLocations(uint32_t to, uint32_t from);
// One digit below 10, else two; answers the end of the digits.
char* WriteArrayIndexSuffix(char* out, int index);

// Sends every value parameter of the set from the sheet: single values
// through the cache, matrices directly.
void SendGLSLValueParams(GpuProgramParamSet& set, UniformValueCache& cache, const ShaderScript::PropertySheet& sheet);

void InitGLSLBuiltinNameTable();
const char* LookupGLSLBuiltinName(const char* name);

class GlslGpuProgramGLES20 : public GpuProgramGL
{
public:
    GlslGpuProgramGLES20(ShaderScript::SubProgram* subProgram, const char* text, UsedPropertyList* used);
    ~GlslGpuProgramGLES20() override;
    void ProgramHook() override {}

    // Sends the sheet's values for the fog variant of the device's fog mode;
    // answers the variant used (0 without a GL program).
    int ApplyUniforms(const ShaderScript::PropertySheet* sheet);
    int GetProgramForFogMode(int mode);

    static void FillParamsFromUniforms(uint32_t program, GpuProgramParamSet& set, UsedPropertyList* used);

    GpuProgramParamSet& ParamSet(int variant) const;
    const EngineString& VertexSource() const { return m_VertexSource; }
    bool VariantFailed(int variant) const { return m_VariantFailed[variant]; }
    int FogParamsLocation(int variant) const { return m_FogParamsLocation[variant]; }
    int FogColorLocation(int variant) const { return m_FogColorLocation[variant]; }
    const UniformValueCache& Cache(int variant) const { return m_Caches[variant]; }
    UniformValueCache& Cache(int variant) { return m_Caches[variant]; }

private:
    bool CompileBaseProgram(const std::string& text);
    bool LinkVariant(int variant, const std::string& vertex, const std::string& fragment, ChannelBindings& bindings);
    bool CompileVariantVertexShader(int variant, const std::string& source, ChannelBindings& bindings);
    bool CompileVariantFragmentShader(int variant, const std::string& source);
    void DeleteVariant(int variant);

    UniformValueCache m_Caches[kVariantCount];
    ShaderScript::SubProgram* m_SubProgram;
    ShaderScript::SubProgram* m_OwnSubProgram = nullptr; // when made without one
    EngineString m_VertexSource;
    uint32_t m_VertexShaders[kVariantCount] = {0, 0, 0, 0};
    uint32_t m_FragmentShaders[kVariantCount] = {0, 0, 0, 0};
    int32_t m_FogColorLocation[kVariantCount] = {-1, -1, -1, -1};
    int32_t m_FogParamsLocation[kVariantCount] = {-1, -1, -1, -1};
    bool m_VariantFailed[kVariantCount] = {false, false, false, false};
};
