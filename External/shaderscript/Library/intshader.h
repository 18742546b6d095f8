#pragma once
// The runtime form of one parsed shader: its subshaders (own ones, then the
// fallback's), the defaults of its properties, and for each rendering path
// and overall the subshader the device runs; queue, ignore-projector flag
// and tags for the render loops.
#include <string>
#include <utility>
#include <vector>
#include "External/shaderscript/Library/subshader.h"
#include "Runtime/BaseClasses/PPtr.h"

class Shader;

namespace ShaderScript
{
class IntShader;

// The shaders a parse may look names up in (the Shader asset's
// dependencies), and the lookup mode: 1 searches only that list; 0 asks the
// script mapper and appends what it finds.
typedef std::vector<PPtr<Shader>> ShaderDependencyList;
// Answers the compiled shader of the named shader, or null (not found, or its
// own parse is still running). The Shader asset layer installs it.
typedef IntShader* (*ParserShaderLookup)(const std::string& name, ShaderDependencyList* list, int mode);
void SetParserShaderLookup(ParserShaderLookup lookup);
IntShader* FindShaderForParse(const std::string& name, ShaderDependencyList* list, int mode);

// A queue text: a named queue ("Geometry", any case) optionally followed by
// a signed number; writes the queue only on success.
bool ParseQueueName(const std::string& text, int& queue);

class IntShader
{
public:
    enum
    {
        kPathSlotCount = 4, // vertex-lit, vertex-lit lightmapped, forward, light pre-pass
        kDefaultQueue = 2000
    };
    IntShader() = default;
    ~IntShader();
    IntShader(const IntShader&) = delete;
    IntShader& operator=(const IntShader&) = delete;

    // Appends the fallback's subshaders (cloned); a missing fallback is
    // printed on the console.
    void ResolveFallback(ShaderDependencyList* list, int mode);
    // Reports missing dependencies, removes the subshaders the device cannot
    // run and computes the channels of the rest.
    void CheckDependenciesAndPrune(ShaderDependencyList* list, int mode);
    // Needs at least one subshader.
    void ChooseActiveSubShader();
    // The value ID of the tag in the active subshader, or in the first
    // subshader that has it; -1 when none.
    int TagValue(int tag, bool activeOnly) const;
    int SubShaderQueue(int index) const;
    // A copy of the defaults, one reference owned by the caller.
    PropertySheet* MakePropertySheet() const;
    void ReleaseDeviceResources();

    std::vector<SubShader*>& GetSubShaders() { return m_SubShaders; }
    const std::vector<SubShader*>& GetSubShaders() const { return m_SubShaders; }
    int GetSubShaderCount() const { return int(m_SubShaders.size()); }
    SubShader& GetSubShader(int i) const { return *m_SubShaders[i]; }
    // Takes ownership.
    void AddSubShader(SubShader* subShader) { m_SubShaders.push_back(subShader); }
    int GetPathSubShader(int slot) const { return m_PathSubShader[slot]; }
    int GetActiveSubShaderIndex() const { return m_ActiveSubShader; }
    SubShader& GetActiveSubShader() const { return *m_SubShaders[m_ActiveSubShader]; }
    int GetQueue() const { return m_Queue; }
    int GetMaximumLOD() const { return m_MaximumLOD; }
    void SetMaximumLOD(int lod) { m_MaximumLOD = lod; }
    bool GetIgnoreProjector() const { return m_IgnoreProjector; }
    const PropertySheet* GetDefaultProperties() const { return m_Defaults; }
    // Takes the caller's reference.
    void SetDefaultProperties(PropertySheet* sheet);
    const std::string& GetName() const { return m_Name; }
    void SetName(const std::string& name) { m_Name = name; }
    const std::string& GetFallbackName() const { return m_FallbackName; }
    void SetFallbackName(const std::string& name) { m_FallbackName = name; }
    typedef std::vector<std::pair<std::string, std::string>> Dependencies; // (dependency, shader name)
    const Dependencies& GetDependencies() const { return m_Dependencies; }
    void SetDependencies(const Dependencies& dependencies) { m_Dependencies = dependencies; }

private:
    std::vector<SubShader*> m_SubShaders;
    int m_PathSubShader[kPathSlotCount] = {-1, -1, -1, -1};
    int m_ActiveSubShader = 0;
    int m_Queue = kDefaultQueue;
    int m_MaximumLOD = -1;
    bool m_IgnoreProjector = false;
    PropertySheet* m_Defaults = nullptr;
    std::string m_Name; // the CustomEditor name
    std::string m_FallbackName;
    Dependencies m_Dependencies;
};
} // namespace ShaderScript
