// The managed ParticleEmitter and TrailRenderer on the real runtime: a
// behaviour that emits for one particle life, the trail's setters read back
// natively, and the emitter's float getter on a null or dead receiver.
#include "Runtime/Mono/Tests/TimedScriptComponentTest.h"
#include "Runtime/Particles/Legacy/LegacyParticlesClasses.h"
#include "Runtime/Particles/Legacy/Tests/LegacyParticleTestSupport.h"
#include "Runtime/Scripting/ScriptingObjectConversion.h"

namespace
{
// Adds the legacy bindings and helpers to the timed script fixture. Components are attached
// natively and then driven either by a managed behaviour or by static probe methods.
class LegacyScriptingTest : public TimedScriptComponentTest
{
  protected:
    void SetUp() override
    {
        EnsureLegacyEngineStarted();
        TimedScriptComponentTest::SetUp();
        // Static, because the bindings are registered once for the process while SetUp runs for
        // each test.
        static bool registered = false;
        if (!registered)
        {
            registered = true;
            RegisterLegacyParticleBindings();
        }
    }

    // Takes the steps of creating a component by hand: defaults first, then attaching, then
    // waking. AwakeAfterLoad comes last so that it finds the values set and the game object in
    // place.
    template <class T> T* Attach(GameObject* go)
    {
        T* component = static_cast<T*>(CreateObjectOfClass(T::kClassID, 0, kMemBaseObject, kCreateObjectDefault));
        component->SetDefaults();
        go->AddComponentInternal(component);
        component->AwakeAfterLoad(kInstantiateOrCreateFromCodeAwakeFromLoad);
        return component;
    }

    // A frame of the player loop: time, scripts and delayed calls, then the legacy emitters.
    void PlayerFrame(double dt)
    {
        m_Now += dt;
        m_Time->ApplyFrameTime(m_Now);
        Frame(dt);
        // The emitters run after the scripts, so an emit flag changed by a script already counts
        // in the same frame.
        ParticleEmitter::UpdateAll();
    }

    // A static method of the probe: the exception class ("" when none).
    static std::string CallProbe(const char* method, MonoObject* object, MonoObject** result = nullptr,
                                 const float* numbers = nullptr, int numberCount = 0)
    {
        // The object is pushed first and the floats follow in order, which must match the
        // parameters of the managed method.
        return CallStatic(
            "LegacyParticleProbe", method,
            [&](InvocationArgumentList& arguments) {
                arguments.PushObject(object);
                for (int i = 0; i < numberCount; ++i)
                    arguments.PushFloat(numbers[i]);
            },
            result);
    }

    // Returns the behaviour's log, or "?" when the method is not found or gives null. The tests
    // expect each call to return only what was logged since the one before.
    static std::string TakeEmitLog()
    {
        ScriptingInvocation take = ScriptingInvocation::ByName("", "EmitForOneLife", "Take");
        MonoObject* text = take.method ? take.Call() : nullptr;
        return text ? std::string(ManagedStringToEngineString(reinterpret_cast<MonoString*>(text)).c_str()) : "?";
    }
};
} // namespace

TEST_F(LegacyScriptingTest, ABehaviourEmitsForOneParticleLifeAndEmissionStops)
{
    GameObject* go = MakeGameObject("Burst");
    go->MakeActive();
    EllipsoidParticleEmitter* emitter = Attach<EllipsoidParticleEmitter>(go);
    // Emission starts off, so finding it on after the first frame shows that the script did it.
    emitter->SetEmit(false);
    emitter->minEnergy = emitter->maxEnergy = 0.5f;
    emitter->minEmission = emitter->maxEmission = 20;
    AddScript(go, Script("EmitForOneLife"));
    TakeEmitLog();
    PlayerFrame(0.1);
    EXPECT_TRUE(emitter->GetEmit());
    EXPECT_EQ("on 0.5;", TakeEmitLog());
    // A life of 0.5 is about five frames of 0.1; the limit of eight keeps the loop finite if
    // emission does not stop.
    for (int frame = 0; frame < 8 && emitter->GetEmit(); ++frame)
        PlayerFrame(0.1);
    EXPECT_FALSE(emitter->GetEmit());
    EXPECT_EQ("off;", TakeEmitLog());
    // No ParticleAnimator is attached to remove particles, so a count that stays the same means
    // that none were born.
    const size_t emitted = emitter->GetParticles().size();
    EXPECT_GT(emitted, 0u);
    for (int frame = 0; frame < 5; ++frame)
        PlayerFrame(0.1);
    EXPECT_EQ(emitted, emitter->GetParticles().size()) << "emission stopped";
}

TEST_F(LegacyScriptingTest, TheTrailSettersAndTheEmittersLifeReachTheEngine)
{
    GameObject* go = MakeGameObject("Trail");
    go->MakeActive();
    TrailRenderer* trail = Attach<TrailRenderer>(go);
    const float values[2] = {0.3f, 70.0f};
    EXPECT_EQ("", CallProbe("ShapeTrail", ManagedWrapperOf(trail), nullptr, values, 2));
    EXPECT_EQ(0.3f, trail->m_Time);
    EXPECT_EQ(70.0f, trail->m_StartWidth);
    EXPECT_EQ(0.5f, trail->m_EndWidth);

    GameObject* holder = MakeGameObject("Emitter");
    EllipsoidParticleEmitter* emitter = Attach<EllipsoidParticleEmitter>(holder);
    emitter->maxEnergy = 2.5f;
    MonoObject* twin = ManagedWrapperOf(emitter);
    // The native object is an EllipsoidParticleEmitter, but its managed twin has the base class
    // ParticleEmitter.
    EXPECT_STREQ("ParticleEmitter", mono_class_get_name(mono_object_get_class(twin)));
    MonoObject* life = nullptr;
    EXPECT_EQ("", CallProbe("MaxEnergy", twin, &life));
    ASSERT_NE(nullptr, life);
    EXPECT_EQ(2.5f, *static_cast<float*>(mono_object_unbox(life)));

    EXPECT_EQ("NullReferenceException", CallProbe("MaxEnergy", nullptr));
    // The handle keeps the twin alive and in place while its emitter is destroyed, so the raw
    // pointer can still be passed to the probe.
    const uint32_t handle = NewPinnedGCHandle(twin);
    DestroyObjectChecked(holder, true);
    EXPECT_EQ("NullReferenceException", CallProbe("MaxEnergy", twin)) << "a twin whose emitter is gone";
    FreeGCHandle(handle);
}
