#pragma once
// What the mesh tests share: live meshes, users that record the messages a
// mesh sends them, and intermediate users.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Tests/ObjectModelTestSupport.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Meshes/Mesh.h"

inline Mesh* NewMesh()
{
    EnsureEngineClassesRegistered();
    Mesh* mesh = static_cast<Mesh*>(CreateObjectOfClass(CLASS_Mesh, 0, kMemGeometry, kCreateObjectDefault));
    mesh->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
    return mesh;
}

// Mesh renderers are not built here: a stand-in object of their class answers
// the three mesh messages and writes down what it received.
class MeshMessageLog
{
  public:
    MeshMessageLog()
    {
        EnsureEngineClassesRegistered();
        CreateMessageRegistry();
        RegisterMessageHandler(CLASS_MeshRenderer, kDidModifyMesh, &Record<0>, 0);
        RegisterMessageHandler(CLASS_MeshRenderer, kDidModifyBounds, &Record<1>, 0);
        RegisterMessageHandler(CLASS_MeshRenderer, kDidDeleteMesh, &Record<2>, 0);
        BuildMessageTables();
        Received().clear();
    }
    ~MeshMessageLog() { DestroyMessageRegistry(); }

    static std::vector<std::string>& Received()
    {
        static std::vector<std::string> received;
        return received;
    }
    static int Count(const std::string& message)
    {
        int n = 0;
        for (const std::string& m : Received())
            n += m == message;
        return n;
    }

  private:
    template <int kKind> static void Record(Object* receiver, int, MessageData&)
    {
        static const char* kNames[3] = {"OnDidModifyMesh", "OnDidModifyMeshBounds", "OnDidModifyMeshDelete"};
        Received().push_back(kNames[kKind]);
        if (kKind == 2 && unlinkOnDelete != nullptr)
            unlinkOnDelete->RemoveFromList();
        (void)receiver;
    }

  public:
    static inline Mesh::UserNode* unlinkOnDelete = nullptr;
};

// An object of the renderer class linked into a mesh's user list.
struct MeshUser
{
    FakeObject* object = MakeLiveFake(CLASS_MeshRenderer);
    Mesh::UserNode node{object};
    ~MeshUser()
    {
        node.RemoveFromList();
        DestroyObjectNow(object);
    }
};

struct RecordingIntermediateUser : IntermediateMeshUser
{
    Mesh* mesh = nullptr;
    int changes = 0;
    Mesh::IntermediateUserNode node{this};
    void ForgetMesh() override { mesh = nullptr; }
    void MeshChanged() override { ++changes; }
};
