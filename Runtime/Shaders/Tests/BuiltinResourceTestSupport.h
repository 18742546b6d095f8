#pragma once
// Objects standing in memory at the instance IDs the built-in resource table
// reserves, so that lookups by name find them without the resource file:
// shaders compiled from the engine's own sources, or any object a test makes.
// The installer destroys what it made and empties the table when it filled it.
#include <string>
#include <vector>
#include "Runtime/BaseClasses/BaseObject.h"
#include "Runtime/BaseClasses/ClassIDs.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Shaders/Shader.h"
#include "Runtime/Shaders/Tests/ShaderAssetTestSupport.h"

class BuiltinResourceInstaller
{
  public:
    BuiltinResourceInstaller()
    {
        CreatePathNamePersistentManager(); // reserves the rows' instance IDs
        BuiltinResourceTable& table = ResourceManagerInstance();
        m_Filled = !table.IsReady();
        if (m_Filled)
            table.RegisterBuiltinResources();
    }
    ~BuiltinResourceInstaller()
    {
        for (size_t i = m_Objects.size(); i-- > 0;)
            if (Object* object = FindObjectByInstanceID(m_Objects[i]))
                DestroyObjectNow(object);
        if (m_Filled)
            ResourceManagerInstance().Clear();
    }
    BuiltinResourceInstaller(const BuiltinResourceInstaller&) = delete;
    BuiltinResourceInstaller& operator=(const BuiltinResourceInstaller&) = delete;

    // A new object of the class at the entry's ID (null when there is no such row).
    Object* Install(int classID, const char* name)
    {
        const BuiltinResourceTable::Entry* entry = ResourceManagerInstance().Find(name, classID);
        if (entry == nullptr || entry->instanceID == 0)
            return nullptr;
        if (Object* existing = FindObjectByInstanceID(entry->instanceID))
            DestroyObjectNow(existing);
        Object* object = CreateObjectOfClass(classID, entry->instanceID, kMemBaseObject, kCreateObjectDefault);
        if (object != nullptr)
            m_Objects.push_back(object->GetInstanceID());
        return object;
    }
    // The engine's own source of that name, compiled for the current device.
    Shader* InstallShader(const char* name)
    {
        Shader* shader = static_cast<Shader*>(Install(CLASS_Shader, name));
        if (shader != nullptr)
        {
            shader->SetHideFlags(13);
            shader->SetScriptText(BuiltinShaderSource(name).c_str());
        }
        return shader;
    }

  private:
    bool m_Filled = false;
    std::vector<int> m_Objects;
};
