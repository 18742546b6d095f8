// The managed Rigidbody and Physics driven by real C# on the real runtime: a
// script throws a body with an impulse and a relative torque, reads its
// velocity back, stops it and separates two layers.
#include <string>
#include "Runtime/Mono/Tests/MonoTestSupport.h"
#include "Runtime/Physics/Scripting/PhysicsBindings.h"
#include "Runtime/Physics/Tests/PhysicsTestSupport.h"
#include "Runtime/Scripting/ScriptingManager.h"

namespace
{
class PhysicsScriptingTest : public PhysicsTest
{
  protected:
    void SetUp() override
    {
        PhysicsTest::SetUp();
        static MonoImage* image = nullptr;
        if (image == nullptr)
        {
            SharedLoadedManager();
            RegisterPhysicsBindings();
            const std::string path = TestManagedFolder() + "/PhysicsTestScripts.dll";
            MonoAssembly* assembly = mono_domain_assembly_open(mono_domain_get(), path.c_str());
            ASSERT_NE(nullptr, assembly) << path;
            image = mono_assembly_get_image(assembly);
        }
        SharedLoadedManager();
        m_Probe = mono_class_from_name(image, "", "PhysicsProbe");
        ASSERT_NE(nullptr, m_Probe);
    }

    // The probe's static method: its result, or the thrown exception's class.
    MonoObject* Call(const char* name, std::vector<void*> args, std::string* exception = nullptr)
    {
        MonoMethod* method = mono_class_get_method_from_name(m_Probe, name, int(args.size()));
        EXPECT_NE(nullptr, method) << name;
        MonoObject* thrown = nullptr;
        MonoObject* result = mono_runtime_invoke(method, nullptr, args.data(), &thrown);
        const std::string kind = thrown != nullptr ? mono_class_get_name(mono_object_get_class(thrown)) : "";
        if (exception != nullptr)
            *exception = kind;
        else
            EXPECT_EQ("", kind) << name;
        return result;
    }

    MonoClass* m_Probe = nullptr;
};
} // namespace

TEST_F(PhysicsScriptingTest, AScriptThrowsABodyAndReadsItsVelocityBack)
{
    Rigidbody* body = MakeBody("Thrown", 0, 1, 0);
    const float hx = 0.5f, hy = 0.25f, hz = 1.0f;
    AddShape(body, BoxShape(hx, hy, hz));
    MonoObject* managed = ManagedWrapperOf(body);
    ASSERT_NE(nullptr, managed);
    float forward = 4, spin = 0.5f;
    Call("Throw", {managed, &forward, &spin});
    // Forces act at the next step.
    float speed = *static_cast<float*>(mono_object_unbox(Call("ForwardSpeed", {managed})));
    EXPECT_FLOAT_EQ(0.0f, speed);
    Steps(1);
    speed = *static_cast<float*>(mono_object_unbox(Call("ForwardSpeed", {managed})));
    EXPECT_NEAR(forward / body->GetMass(), speed, 1e-5f);
    EXPECT_NEAR(body->GetVelocity().z, speed, 1e-7f);
    // The relative torque about the body's x, through the box's inertia
    // m/3 (b² + c²), less one step of the angular drag.
    const float inertia = body->GetMass() / 3.0f * (hy * hy + hz * hz);
    EXPECT_NEAR(spin / inertia * std::pow(1.0f - 0.05f, kStep), body->GetAngularVelocity().x, 1e-4f);

    Call("Stop", {managed});
    EXPECT_TRUE(body->GetIsKinematic());
    EXPECT_FLOAT_EQ(0.0f, body->GetVelocity().z);
    // A kinematic body ignores the throw.
    Call("Throw", {managed, &forward, &spin});
    Steps(1);
    EXPECT_FLOAT_EQ(0.0f, body->GetVelocity().z);
}

TEST_F(PhysicsScriptingTest, ScriptsSeparateLayersAndNullBodiesThrow)
{
    int a = 8, b = 9;
    Call("SeparateLayers", {&a, &b});
    EXPECT_TRUE(m_Manager->GetIgnoreLayerCollision(8, 9));
    EXPECT_FALSE(GetPhysicsScene()->getGroupCollisionFlag(9, 8));
    {
        LogCapture log;
        int outside = 32;
        Call("SeparateLayers", {&outside, &b});
        EXPECT_EQ(1, log.Count("layer numbers must be between 0 and 32"));
    }
    std::string exception;
    float forward = 1, spin = 1;
    Call("Throw", {nullptr, &forward, &spin}, &exception);
    EXPECT_EQ("NullReferenceException", exception);
    Rigidbody* body = MakeBody("Gone");
    MonoObject* managed = ManagedWrapperOf(body);
    uint32_t pin = mono_gchandle_new(managed, true);
    DestroyObjectChecked(&body->GetGameObject(), true);
    Call("ForwardSpeed", {managed}, &exception);
    EXPECT_EQ("NullReferenceException", exception);
    mono_gchandle_free(pin);
}
