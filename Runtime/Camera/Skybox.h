#pragma once
// The skybox a camera with skybox clear flags draws after its opaque objects:
// a unit cube centred on the camera, scaled far past the far plane, with a
// projection whose far plane lies at infinity, so the box is never clipped
// and always lies behind what is drawn. A shader with six passes draws one
// textured face per pass; any other draws the whole cube per pass with the
// cube's direction as texture coordinate (for cube maps). The Skybox
// component (class 45) gives the camera on its game object a sky of its own.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"

namespace Rarod
{
class Material;
}
class Camera;

class Skybox : public Behaviour
{
    RAROD_DECLARE_CLASS(Skybox, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    Skybox(MemLabelId label, ObjectCreationMode mode);

    // The material reference resolved (null when it does not resolve).
    Rarod::Material* GetMaterial() const;
    void SetMaterial(PPtr<Rarod::Material> material) { m_Material = material; }

private:
    PPtr<Rarod::Material> m_Material;
};

// The 24 vertices (x, y, z, u, v), four per face: +z, -z, +x, -x, +y, -y.
extern const float kSkyboxCube[24][5];

void DrawSkyboxForCamera(Rarod::Material* material, const Camera& camera);
