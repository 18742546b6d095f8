// The ellipsoid emitter over real frames: reserve and rate, one-shot bursts,
// the particle limit, local space, the volume, the first burst's place, and
// the freeze of a deactivated emitter.
#include <cmath>
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"

TEST_F(LegacyParticleTest, ATinyFrameChangesNothing)
{
    GameObject* go = Make("Emitter", "EllipsoidParticleEmitter");
    EllipsoidParticleEmitter* emitter = Emitter(go);
    ASSERT_TRUE(emitter->IsInUpdateList());
    Step(0.1);
    const size_t before = emitter->GetParticles().size();
    go->QueryComponent<Transform>()->SetWorldPosition(Vector3f(3, 0, 0));
    Step(0.00009);
    EXPECT_EQ(before, emitter->GetParticles().size());
    EXPECT_EQ(Vector3f(0, 0, 0), emitter->GetCurrentPosition());
    EXPECT_EQ(Vector3f(0, 0, 0), emitter->GetPreviousPosition());
}
