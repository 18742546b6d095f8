#pragma once
// The component that names the shared mesh of its game object (class 33)
// and hands it to the game object's MeshRenderer.
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/PPtr.h"

class Mesh;

class MeshFilter : public Component
{
    RAROD_DECLARE_CLASS(MeshFilter, Component)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    MeshFilter(MemLabelId label, ObjectCreationMode mode);

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    static void RegisterMessageHandlers();

    void SetMesh(Mesh* mesh);
    // Stores the reference and tells the game object's MeshRenderer.
    void AssignMesh(int meshInstanceID);
    PPtr<Mesh> GetMeshReference() const { return m_Mesh; }
    void PushMeshToRenderer();

  private:
    PPtr<Mesh> m_Mesh;
};
