#pragma once
// Shader assets, materials and a script mapper for the tests: shaders made
// from source text (the engine's own shaders, which the build makes, or inline),
// registered by name in a mapper in slot 4, destroyed after each test with
// the error shader (the next test compiles it again for its device).
#include <gtest/gtest.h>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Shaders/Material.h"
#include "Runtime/Shaders/ScriptMapper.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/ShaderCompile.h"
#include "Runtime/Shaders/ShaderGlobals.h"

inline std::string BuiltinShaderSource(const char* file)
{
    std::ifstream in(std::string(RAROD_BUILTIN_SHADERS_DIR) + "/" + file, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

template <class Base>
class ShaderAssetFixture : public Base
{
protected:
    void SetUp() override
    {
        Base::SetUp();
        EnsureEngineClassesRegistered();
        ShaderScript::InitGlobals();
        m_Mapper = static_cast<ScriptMapper*>(CreateObjectOfClass(CLASS_ScriptMapper, 0, kMemBaseObject,
                                                                  kCreateObjectDefault));
        m_SavedMapper = GetManagerSlotOrNull(kScriptMapper);
        SetManagerSlot(kScriptMapper, m_Mapper);
    }
    void TearDown() override
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* o = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectNow(o);
        SetManagerSlot(kScriptMapper, m_SavedMapper);
        DestroyObjectNow(m_Mapper);
        ShutdownShaderAssets();
        Base::TearDown();
    }
    // A shader of the text (not compiled) registered under the name.
    Shader* MakeShader(const std::string& name, uint32_t hideFlags = 0)
    {
        Shader* shader = static_cast<Shader*>(CreateObjectOfClass(CLASS_Shader, 0, kMemShader, kCreateObjectDefault));
        shader->SetHideFlags(hideFlags);
        m_Objects.push_back(shader->GetInstanceID());
        if (!name.empty())
            m_Mapper->AddShader(shader, name.c_str());
        return shader;
    }
    // A shader compiled from the text and registered under the name.
    Shader* Compile(const std::string& name, const std::string& text)
    {
        Shader* shader = MakeShader(name);
        shader->SetScriptText(text.c_str());
        return shader;
    }
    // A shader holding the text, waiting to be compiled (as read on the
    // loading thread).
    Shader* Pending(const std::string& name, const std::string& text)
    {
        Shader* shader = MakeShader(name);
        shader->SetScriptWithMode(text.c_str(), true);
        shader->AwakeOnLoadingThread();
        return shader;
    }
    Rarod::Material* MakeMaterial(Shader* shader)
    {
        Rarod::Material* material = Rarod::Material::CreateMaterial(kCreateObjectDefault, kMemShader);
        m_Objects.push_back(material->GetInstanceID());
        if (shader != nullptr)
            material->SetShader(shader);
        return material;
    }
    void Track(Object* object)
    {
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
    }

    ScriptMapper* m_Mapper = nullptr;
    Object* m_SavedMapper = nullptr;
    std::vector<int> m_Objects;
};

typedef ShaderAssetFixture<testing::Test> ShaderAssetTest;
