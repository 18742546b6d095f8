#pragma once
// The script mapper: the global manager (slot 4) that maps shader names to
// shader assets, for "RarodEngine.Shader::Find", the engine's own lookups and
// the fallbacks and used passes a shader names while it is compiled.
#include <map>
#include <vector>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Utilities/EngineString.h"

class ScriptMapper : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(ScriptMapper, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef std::map<PPtr<Shader>, EngineString> ShaderToName;

    ScriptMapper(MemLabelId label, ObjectCreationMode mode);
    ~ScriptMapper() override;

    // The last live shader of the name that is not hidden (hide flags 13),
    // else the first live one; old names are tried under their new name.
    Shader* FindShader(const EngineString& name);
    // Registers the shader under the name (the authoring tool and tests).
    void AddShader(Shader* shader, const EngineString& name);
    const ShaderToName& GetShaders() const { return m_Shaders; }

private:
    void RebuildNameIndex();

    ShaderToName m_Shaders;
    std::multimap<EngineString, PPtr<Shader>> m_NameIndex;
};

// The manager in slot 4 (null when there is none).
ScriptMapper* ScriptMapperInstanceIfAny();
ScriptMapper& ScriptMapperInstance();

// The search name of an old shader name, or null.
const char* RenamedShaderName(const EngineString& name);

// The parser's lookup of a shader by name. Mode 1 looks only among the
// dependencies; other modes ask the script mapper, and mode 0 adds the found
// shader to the dependencies. A found shader is compiled first when it
// waits to be.
Shader* FindShaderForParser(const EngineString& name, Shader::Dependencies& dependencies, int mode);
