// The player loop with the real physics manager behind its hooks.
#include "Player/PlayerServices.h"
#include "Player/Tests/PlayerHostTestSupport.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Physics/PhysicsManager.h"
#include "Runtime/Physics/Rigidbody.h"

using namespace hosttest;

// The physics manager goes into its manager slot before the body is made, and Settle runs before
// the first reading, so the counts below start from a settled scene.
TEST_F(PlayerHostTest, PhysicsStepsOncePerFixedStepAndOnlyZeroStepsWhileTimeStands)
{
    InstallPlayerServices();
    Object* physics = CreateObjectOfClass(CLASS_PhysicsManager, 0, kMemBaseObject, kCreateObjectDefault);
    SetManagerSlot(kPhysicsManager, physics);
    made.push_back(physics);
    GameObject* go = CreateGameObjectWithComponents("Falling", "Transform", "Rigidbody", nullptr);
    Rigidbody* body = go->QueryComponent<Rigidbody>();
    ASSERT_NE(nullptr, body);
    ASSERT_NE(nullptr, body->GetActor());
    Settle();

    NxScene* scene = GetPhysicsScene();
    NxU32 steps = scene->getStepCount();
    float height = body->GetPosition().y;
    // Five steps of 0.02 s are due; the extra 0.001 s keeps rounding in the sum from leaving the
    // fifth one short.
    Now() += 5 * 0.02 + 0.001;
    PlayerLoop(false, true, nullptr);
    EXPECT_EQ(steps + 5, scene->getStepCount());
    EXPECT_LT(body->GetPosition().y, height);
    EXPECT_FLOAT_EQ(body->GetPosition().y, go->QueryComponent<Transform>()->GetWorldPosition().y);

    time->SetTimeScale(0.0f);
    steps = scene->getStepCount();
    height = body->GetPosition().y;
    for (int frame = 0; frame < 3; ++frame)
    {
        Now() += 0.1;
        PlayerLoop(false, true, nullptr);
    }
    // At time scale 0 the step count still rises by one a frame, three for three frames, while the
    // body's height must not change. The scale goes back to 1 afterwards so that the shared time
    // object is left as found.
    EXPECT_EQ(steps + 3, scene->getStepCount());
    EXPECT_FLOAT_EQ(height, body->GetPosition().y);
    time->SetTimeScale(1.0f);
    DestroyObjectChecked(go, true);
}
