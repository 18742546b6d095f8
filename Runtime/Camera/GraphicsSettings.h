#pragma once
// The global manager (class 30) that lists the shaders a build must always
// hold; holding the references keeps them loaded for the whole run. Its class
// life cycle owns the camera manager: initialising the class makes it, the
// class clean-up destroys it.
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/BaseClasses/PPtr.h"

class Shader;

class GraphicsSettings : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(GraphicsSettings, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    typedef PPtr<Shader> ShaderReference;
    typedef std::vector<ShaderReference, stl_allocator<ShaderReference, kMemRendererId>> ShaderList;

    GraphicsSettings(MemLabelId label, ObjectCreationMode mode);
    ~GraphicsSettings() override;

    const ShaderList& GetAlwaysIncludedShaders() const { return m_AlwaysIncludedShaders; }
    ShaderList& GetAlwaysIncludedShaders() { return m_AlwaysIncludedShaders; }

private:
    static void InitializeClass();
    static void CleanupClass();
    ShaderList m_AlwaysIncludedShaders;
};
