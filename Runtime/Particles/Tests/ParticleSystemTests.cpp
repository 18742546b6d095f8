// The component: the frame update and its jobs, the raycast budget, prewarm,
// culling, the sub-emitter walk and the serialized form.
#include "Runtime/Camera/Renderer.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>
#include "Runtime/Misc/QualitySettings.h"
#include "Runtime/Particles/Tests/ParticleTestSupport.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Testing/ReportCapture.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/FiniteNumbers.h"

namespace
{
// Gives a system a constant lifetime and rate and a fixed seed, so that a run can be repeated. The
// polynomials are rebuilt after the rate is set, and the modules are reseeded after the seed is
// stored, because ResetSeed is handed the settings.
void Configure(ParticleSystem& s, float rate, float lifetime, uint32_t seed)
{
    s.GetSettings().randomSeed = seed;
    s.GetInitialModule().startLifetime.SetScalar(lifetime);
    s.GetEmissionModule().rate.SetScalar(rate);
    s.GetEmissionModule().rate.BuildPolynomials();
    s.GetInitialModule().ResetSeed(s.GetSettings());
    s.GetShapeModule().ResetSeed(s.GetSettings());
}

// The columns of a system's particles as bytes.
std::vector<uint8_t> ColumnBytes(ParticleArrays& p)
{
    // Comparing raw bytes demands equality to the last bit, with no float tolerance. The columns
    // follow each other without separators, so two results compare meaningfully only because the
    // order here is fixed.
    std::vector<uint8_t> out;
    auto add = [&](const auto& column) {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(column.data());
        // The element size comes from sizeof, which does not evaluate column[0], so an empty
        // column is allowed and adds no bytes.
        out.insert(out.end(), b, b + column.size() * sizeof(column[0]));
    };
    add(p.position);
    add(p.velocity);
    add(p.moduleVelocity);
    add(p.rotation);
    add(p.rotationSpeed);
    add(p.size);
    add(p.color);
    add(p.randomSeed);
    add(p.lifetime);
    add(p.startLifetime);
    return out;
}

// Heights are sorted because storage order says nothing about age: a death moves the last particle
// into the free slot. For particles rising at constant speed the oldest comes last.
std::vector<float> SortedZ(ParticleSystem& s)
{
    std::vector<float> z;
    for (size_t i = 0; i < s.GetParticleCount(); ++i)
        z.push_back(s.GetParticles().position[i].z);
    std::sort(z.begin(), z.end());
    return z;
}

} // namespace

TEST_F(ParticleTest, TheFrameUpdateSkipsTinyFramesFreezesAtNegativeSpeedAndSubSteps)
{
    ParticleSystem* s = MakeSystem();
    Configure(*s, 10, 5, 3);
    ASSERT_TRUE(s->IsPlaying());
    // Index 0 is asserted here because the last part of the test watches this system leave the
    // list and the next one take its place.
    ASSERT_EQ(0, s->GetActiveIndex());

    // A frame of 0.00005 s updates nothing.
    Frame(0.00005f);
    // Both values stay at zero, so the short frame is dropped and not saved up for the next one.
    EXPECT_FLOAT_EQ(0.0f, s->GetState().time);
    EXPECT_FLOAT_EQ(0.0f, s->GetState().accumulatedDt);

    // 0.1 s at speed 1: four steps of 0.025.
    EXPECT_FLOAT_EQ(0.025f, ParticleSystem::StepSize(false, 0.1f));
    Frame(0.1f);
    EXPECT_NEAR(0.1f, s->GetState().time, 1e-6f);
    // A rate of 10 over 0.1 s makes exactly one birth.
    EXPECT_EQ(1u, s->GetParticleCount());

    // Speed -1: no time, no ageing, not even new bounds.
    s->SetPlaybackSpeed(-1.0f);
    // These bounds are a marker that no update would compute for this system, so finding them
    // unchanged proves that the bounds were not rebuilt.
    s->GetState().boundsMin = Vector3f(7, 8, 9);
    const float life = s->GetParticles().lifetime[0];
    Frame(0.1f);
    EXPECT_NEAR(0.1f, s->GetState().time, 1e-6f);
    EXPECT_EQ(life, s->GetParticles().lifetime[0]);
    EXPECT_EQ(Vector3f(7, 8, 9), s->GetState().boundsMin);
    s->SetPlaybackSpeed(1.0f);

    // A listed system whose game object went away is dropped; the next one still updates.
    ParticleSystem* other = MakeSystem("Other");
    Configure(*other, 10, 5, 4);
    ASSERT_EQ(2, ParticleSystem::GetActiveSystemCount());
    GameObject& go = s->GetGameObject();
    // Removing the component does not destroy the system, so the next frame meets a system that
    // has no game object.
    go.RemoveComponentAtIndex(go.GetComponentIndex(s));
    Frame(0.1f);
    EXPECT_EQ(-1, s->GetActiveIndex());
    // The other system moves up from index 1 to 0, and its time of 0.1 below shows that it was
    // neither skipped nor updated twice in that frame.
    EXPECT_EQ(0, other->GetActiveIndex());
    EXPECT_NEAR(0.1f, other->GetState().time, 1e-6f);
    // The system no longer belongs to a game object, so the test has to destroy it itself.
    DestroyObjectNow(s);
}

TEST_F(ParticleTest, AHugeOrNotFiniteSpeedOrBacklogStillEndsTheFrame)
{
    ParticleSystem* s = MakeSystem();
    Configure(*s, 10, 5, 3);
    // The reports are reset so that one made by an earlier test does not change the counts
    // expected below.
    ResetNumberReports();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> stored;
    {
        ReportCapture reports;
        for (float speed : {1e9f, 3e38f, std::numeric_limits<float>::infinity(), nan})
        {
            // Setting 2 first gives every bad speed the same known predecessor, which shows
            // whether the bad value was limited or ignored.
            s->SetPlaybackSpeed(2.0f);
            s->SetPlaybackSpeed(speed);
            stored.push_back(s->GetSettings().speed);
        }
        EXPECT_EQ(1, reports.Count("ParticleSystem.playbackSpeed: the speed 1e+09 is out of range; 100 is used"));
        // Four bad speeds leave a single report, the one for the first.
        EXPECT_EQ(1, reports.Count("ParticleSystem.playbackSpeed"));
    }
    const float m = kMaxParticlePlaybackSpeed;
    // The two finite speeds are cut to the maximum, while infinity and NaN are refused and the
    // earlier 2 stays.
    EXPECT_EQ((std::vector<float>{m, m, 2.0f, 2.0f}), stored);
    s->SetPlaybackSpeed(1e9f);
    Frame(0.1f);
    EXPECT_TRUE(std::isfinite(s->GetState().time));
    // What is left over must be shorter than one step, so the whole frame was dealt with even at
    // the highest speed.
    EXPECT_LT(s->GetState().accumulatedDt, 0.03f);

    // A backlog no float step can consume one step at a time.
    s->GetState().accumulatedDt = 1e9f;
    // Near 1e9 neighbouring floats are 64 apart, so taking 0.03 from the backlog gives the same
    // number back, and a loop that only subtracted steps would not end.
    Frame(0.1f);
    EXPECT_LT(s->GetState().accumulatedDt, 0.03f);
    EXPECT_GT(s->GetParticleCount(), 0u);

    // A stored speed is brought into range as it is read.
    ParticleSystemSettings settings;
    settings.speed = 1e9f;
    settings.CheckConsistency();
    EXPECT_EQ(kMaxParticlePlaybackSpeed, settings.speed);
    settings.speed = nan;
    settings.CheckConsistency();
    // A NaN that is read becomes 0, unlike in SetPlaybackSpeed, which keeps the speed it had.
    EXPECT_EQ(0.0f, settings.speed);
}

// The system as a file stores it, read into a new system on the object,
// awake and playing; null where the write or the read fails.
static ParticleSystem* PlayReadBack(GameObject& go, ParticleSystem& source)
{
    // Going through bytes matters: the limits applied on reading are what the callers test, and
    // setting the fields directly would bypass them.
    dynamic_array<uint8_t> bytes;
    if (!WriteObjectToMemory(source, bytes, 0))
        return nullptr;
    ParticleSystem* s = static_cast<ParticleSystem*>(
        CreateObjectOfClass(CLASS_ParticleSystem, 0, kMemBaseObject, kCreateObjectDefault));
    if (!ReadObjectFromMemory(*s, bytes, 0))
        return nullptr;
    // The data is read before the system is attached and awakened, so awaking as loaded from disk
    // and playing both work on the stored values.
    go.AddComponentInternal(s);
    s->AwakeAfterLoad(kDidLoadFromDisk);
    s->Play();
    return s;
}

// The render modules' sizes for every particle of the system.
static std::vector<float> RenderedSizes(ParticleSystem& s)
{
    const size_t n = s.GetParticles().Count();
    std::vector<ColorRGBA32> colors(n);
    std::vector<float> sizes(n);
    // The pointer starts as null and ApplyRenderModules may put an array there. The caller then
    // owns it and has to free it under the same memory label.
    float* frames = nullptr;
    s.ApplyRenderModules(colors.data(), sizes.data(), frames, 0, n, n);
    if (frames != nullptr)
        LabelledFree(frames, kMemParticlesTemp);
    return sizes;
}

// Every number a file gives the start values and the modules' curves, read
// as a stored system is: the particles, their render sizes and the bounds
// stay finite.
TEST_F(ParticleTest, AStoredSystemOfHostileNumbersPlaysFiniteParticles)
{
    const float inf = std::numeric_limits<float>::infinity();
    for (float hostile : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f, -3e38f})
    {
        ParticleSystem* source = MakeSystem("Stored");
        Configure(*source, 100, 2, 5);
        InitialModule& initial = source->GetInitialModule();
        for (MinMaxCurve* c : {&initial.startSpeed, &initial.startSize, &initial.startRotation})
            c->SetScalar(hostile);
        initial.gravityModifier = hostile;
        SizeModule& size = source->GetSizeModule();
        VelocityModule& velocity = source->GetVelocityModule();
        ForceModule& force = source->GetForceModule();
        SizeBySpeedModule& sizeBySpeed = source->GetSizeBySpeedModule();
        for (ParticleSystemModule* m :
             {static_cast<ParticleSystemModule*>(&size), static_cast<ParticleSystemModule*>(&velocity),
              static_cast<ParticleSystemModule*>(&force), static_cast<ParticleSystemModule*>(&sizeBySpeed)})
            m->SetEnabled(true);
        for (MinMaxCurve* c : {&size.curve, &velocity.x, &force.y, &sizeBySpeed.curve})
        {
            c->SetState(kMMCCurve);
            c->SetScalar(hostile);
            // As a float 0.50000001 is exactly 0.5, so the two middle keys share one time, and a
            // slope taken between them would divide by zero.
            SetCurveKeys(c->GetMaxCurve(), {{0.0f, hostile}, {0.5f, 1.0f}, {0.50000001f, hostile}, {1.0f, 2.0f}});
        }
        // With equal ends the range has no width, and for infinite ends the difference is NaN, so
        // a speed cannot be scaled into it as it stands.
        sizeBySpeed.range = Vector2f(hostile, hostile);
        ParticleSystem* s = PlayReadBack(*MakeObject("Read"), *source);
        ASSERT_NE(s, nullptr);
        for (int frame = 0; frame < 6; ++frame)
            Frame(0.1f);
        ParticleArrays& p = s->GetParticles();
        // Without this check a system that emitted nothing would pass, because the loop below
        // would have no number to look at.
        ASSERT_GT(p.Count(), 0u) << hostile;
        const std::vector<float> sizes = RenderedSizes(*s);
        // One flag gathers all the numbers, so a bad value is reported once for each hostile input
        // and not once for each particle.
        bool finite = true;
        for (size_t i = 0; i < p.Count(); ++i)
            for (float v : {p.position[i].x, p.position[i].y, p.position[i].z, p.velocity[i].x, p.velocity[i].y,
                            p.velocity[i].z, p.moduleVelocity[i].x, p.moduleVelocity[i].y, p.moduleVelocity[i].z,
                            p.size[i], p.rotation[i], sizes[i]})
                finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << hostile;
        const ParticleSystemState& state = s->GetState();
        // The bounds are checked apart from the particles because they are kept in the state as
        // results of their own.
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(state.boundsMin[k]) && std::isfinite(state.boundsMax[k])) << hostile;
    }
}

// A stored curve whose form is none of the four is read as its scalar: the
// particles it moves, turns and sizes stay finite.
TEST_F(ParticleTest, AStoredCurveOfAnUnknownFormIsReadAsItsScalar)
{
    for (int16_t form : {int16_t(-1), int16_t(4), int16_t(63), int16_t(24946)})
    {
        ParticleSystem* source = MakeSystem("Stored");
        Configure(*source, 100, 2, 5);
        VelocityModule& velocity = source->GetVelocityModule();
        RotationBySpeedModule& turn = source->GetRotationBySpeedModule();
        SizeModule& size = source->GetSizeModule();
        for (ParticleSystemModule* m : {static_cast<ParticleSystemModule*>(&velocity),
                                        static_cast<ParticleSystemModule*>(&turn), static_cast<ParticleSystemModule*>(&size)})
            m->SetEnabled(true);
        for (MinMaxCurve* c : {&velocity.x, &velocity.y, &velocity.z, &turn.curve, &size.curve})
        {
            c->SetState(form);
            c->SetScalar(2.0f);
        }
        ParticleSystem* s = PlayReadBack(*MakeObject("Read"), *source);
        ASSERT_NE(s, nullptr);
        // The form is already replaced when the system has been read, so the update never has to
        // choose a case for an unknown one.
        EXPECT_EQ(kMMCScalar, s->GetRotationBySpeedModule().curve.GetState()) << form;
        for (int frame = 0; frame < 6; ++frame)
            Frame(0.1f);
        ParticleArrays& p = s->GetParticles();
        ASSERT_GT(p.Count(), 0u) << form;
        bool finite = true;
        // The rotation speed column is optional, so it is indexed only where HasRotationSpeed says
        // that it exists, and counts as 0 otherwise.
        for (size_t i = 0; i < p.Count(); ++i)
            for (float v : {p.position[i].x, p.position[i].y, p.position[i].z, p.velocity[i].x, p.moduleVelocity[i].x,
                            p.size[i], p.rotation[i], p.HasRotationSpeed() ? p.rotationSpeed[i] : 0.0f})
                finite = finite && std::isfinite(v);
        EXPECT_TRUE(finite) << form;
        const ParticleSystemState& state = s->GetState();
        for (int k = 0; k < 3; ++k)
            EXPECT_TRUE(std::isfinite(state.boundsMin[k]) && std::isfinite(state.boundsMax[k])) << form;
    }
}

// A stored curve whose first key lies far before a particle's life (its
// slope carried over that distance) is read without that key, and the
// rotation it drives stays finite.
TEST_F(ParticleTest, AStoredCurveKeyFarOutsideALifeIsDropped)
{
    // The far key is tried on both sides of the life, at the extremes and at a moderate 1e5, which
    // has to be dropped as well.
    for (float far : {-6.49e32f, -1e5f, 1e5f, 3e38f})
    {
        ParticleSystem* source = MakeSystem("Stored");
        Configure(*source, 100, 2, 5);
        RotationModule& turn = source->GetRotationModule();
        turn.SetEnabled(true);
        turn.curve.SetState(kMMCCurve);
        turn.curve.SetScalar(1e8f);
        Keyframe<float> keys[2];
        // Keys are given in ascending time: a negative far key comes first with the other at 1,
        // and a positive one comes second with the other at 0.
        keys[0].time = far < 0.0f ? far : 0.0f, keys[1].time = far < 0.0f ? 1.0f : far;
        // A slope of 1e4 carried over a distance of 3e38 would be 3e42, far past the float's end
        // near 3.4e38.
        for (Keyframe<float>& k : keys)
            k.value = k.inSlope = k.outSlope = 1e4f;
        turn.curve.GetMaxCurve().SetKeys(keys, 2);
        ParticleSystem* s = PlayReadBack(*MakeObject("Read"), *source);
        ASSERT_NE(s, nullptr);
        // One key of the two is left, so the near key survives and the curve does not become
        // empty.
        EXPECT_EQ(1, s->GetRotationModule().curve.GetMaxCurve().GetKeyCount()) << far;
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        ParticleArrays& p = s->GetParticles();
        ASSERT_GT(p.Count(), 0u) << far;
        bool finite = true;
        for (size_t i = 0; i < p.Count(); ++i)
            finite = finite && std::isfinite(p.rotation[i]) && std::isfinite(p.rotationSpeed[i]);
        EXPECT_TRUE(finite) << far;
    }
}

// A stored emitter shape of sizes and an angle that are not finite numbers
// emits from a finite place in a finite direction, in every shape.
TEST_F(ParticleTest, AStoredShapeOfNumbersThatAreNotFiniteEmitsFiniteParticles)
{
    const float inf = std::numeric_limits<float>::infinity();
    // 3e38 is itself a finite number, but doubling or squaring it overflows, so a test for
    // finiteness alone would let it through.
    for (float hostile : {std::numeric_limits<float>::quiet_NaN(), inf, -inf, 3e38f})
        for (int type = 0; type <= 9; ++type)
        {
            ParticleSystem* source = MakeSystem("Stored");
            Configure(*source, 100, 2, 5);
            ShapeModule& shape = source->GetShapeModule();
            shape.SetEnabled(true);
            shape.type = type;
            shape.angle = shape.radius = shape.length = hostile;
            shape.boxX = shape.boxY = shape.boxZ = hostile;
            ParticleSystem* s = PlayReadBack(*MakeObject("Read"), *source);
            ASSERT_NE(s, nullptr);
            for (int frame = 0; frame < 3; ++frame)
                Frame(0.1f);
            ParticleArrays& p = s->GetParticles();
            bool finite = true;
            for (size_t i = 0; i < p.Count(); ++i)
                for (float v : {p.position[i].x, p.position[i].y, p.position[i].z, p.velocity[i].x, p.velocity[i].y,
                                p.velocity[i].z})
                    finite = finite && std::isfinite(v);
            EXPECT_TRUE(finite) << hostile << " shape " << type;
            const ParticleSystemState& state = s->GetState();
            for (int k = 0; k < 3; ++k)
                EXPECT_TRUE(std::isfinite(state.boundsMin[k]) && std::isfinite(state.boundsMax[k]))
                    << hostile << " shape " << type;
        }
}

// A stored by-speed range whose two ends are one large number: near 1e8 a
// thousandth more is the same float, so the range is widened by its width,
// and the turns, sizes and colours by speed stay finite.
TEST_F(ParticleTest, AStoredBySpeedRangeOfOneLargeNumberIsWidened)
{
    // Floats near 1e8 are 8 apart and near 5e7 they are 4 apart, so adding 0.001 changes nothing
    // there. At 1.0 the same addition works, which makes it the ordinary case.
    for (float end : {1e8f, -1e8f, 3e38f, -3e38f, 5e7f, 1.0f})
    {
        ParticleSystem* source = MakeSystem("Stored");
        Configure(*source, 100, 2, 5);
        RotationBySpeedModule& turn = source->GetRotationBySpeedModule();
        SizeBySpeedModule& size = source->GetSizeBySpeedModule();
        ColorBySpeedModule& color = source->GetColorBySpeedModule();
        for (ParticleSystemModule* m : {static_cast<ParticleSystemModule*>(&turn),
                                        static_cast<ParticleSystemModule*>(&size),
                                        static_cast<ParticleSystemModule*>(&color)})
            m->SetEnabled(true);
        for (MinMaxCurve* c : {&turn.curve, &size.curve})
        {
            c->SetState(kMMCCurve);
            SetCurveKeys(c->GetMaxCurve(), {{0.0f, 1.0f}, {1.0f, 0.0f}});
        }
        // Both ends are equal in all three modules, so every range goes into the file with a width
        // of zero.
        turn.range = size.range = color.range = Vector2f(end, end);
        ParticleSystem* s = PlayReadBack(*MakeObject("Read"), *source);
        ASSERT_NE(s, nullptr);
        for (const Vector2f& r : {s->GetRotationBySpeedModule().range, s->GetSizeBySpeedModule().range,
                                  s->GetColorBySpeedModule().range})
        {
            EXPECT_GT(r.y - r.x, 0.0f) << end;
            // A positive width is not enough: if it were tiny, its reciprocal could still overflow
            // to infinity, and scaling a speed by it would too.
            EXPECT_TRUE(std::isfinite(1.0f / (r.y - r.x))) << end;
        }
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        ParticleArrays& p = s->GetParticles();
        ASSERT_GT(p.Count(), 0u) << end;
        const std::vector<float> sizes = RenderedSizes(*s);
        bool finite = true;
        for (size_t i = 0; i < p.Count(); ++i)
            finite = finite && std::isfinite(p.rotation[i]) && std::isfinite(p.rotationSpeed[i]) &&
                     std::isfinite(sizes[i]);
        EXPECT_TRUE(finite) << end;
    }
}

// Particles born one at a time grow the arrays by a share of what they
// hold, so the columns are grown a few dozen times for a hundred thousand
// births, not once for each.
TEST_F(ParticleTest, ArraysGrownOneParticleAtATimeGrowByAShare)
{
    ParticleArrays p;
    // A change of capacity is taken as one growth, which counts reallocations without any help
    // from the arrays.
    size_t grown = 0, room = p.position.capacity();
    for (size_t n = 1; n <= 100000; ++n)
    {
        ASSERT_TRUE(p.Resize(n));
        if (p.position.capacity() != room)
        {
            ++grown;
            room = p.position.capacity();
        }
    }
    // Growing by half each time takes about 28 growths to reach 100000 and doubling about 17, so
    // 40 leaves room for small first sizes. Growth by a fixed amount would go far beyond it.
    EXPECT_LT(grown, 40u);
    EXPECT_EQ(100000u, p.Count());
}

// A stored sheet of more frames than an int counts: its rows and frames are
// still fractions of the sheet.
TEST_F(ParticleTest, AStoredSheetOfTooManyTilesGivesFiniteFrames)
{
    ParticleSystem* s = MakeSystem();
    Configure(*s, 100, 2, 5);
    UVModule& uv = s->GetUVModule();
    uv.SetEnabled(true);
    uv.animationType = 1;
    // Each side is 2 to the power 25, so their product is 2 to the power 50, which a 32-bit int
    // cannot hold.
    uv.tilesX = uv.tilesY = 1 << 25;
    // The check is called directly and stands for the one that limits a system as it is read.
    uv.CheckConsistency();
    EXPECT_EQ(kMaxSheetTiles, uv.tilesX);
    EXPECT_EQ(kMaxSheetTiles, uv.tilesY);
    s->Play();
    Frame(0.1f);
    const size_t n = s->GetParticleCount();
    ASSERT_GT(n, 0u);
    std::vector<ColorRGBA32> colors(n);
    std::vector<float> sizes(n);
    float* frames = nullptr;
    s->ApplyRenderModules(colors.data(), sizes.data(), frames, 0, n, n);
    // With the sheet enabled the call has to supply the frame array, which this test frees at its
    // end.
    ASSERT_NE(frames, nullptr);
    // A frame is a fraction of the sheet, so 0 is allowed and 1 is not.
    for (size_t i = 0; i < n; ++i)
        EXPECT_TRUE(frames[i] >= 0.0f && frames[i] < 1.0f) << frames[i];
    LabelledFree(frames, kMemParticlesTemp);
}

// A stored cap and rate that ask for more particles than a system holds, at
// the fastest playback: one update moves at most the work it may, and the
// system's time still advances.
TEST_F(ParticleTest, AStoredCapBeyondTheMostParticlesBoundsAnUpdatesWork)
{
    ParticleSystem* s = MakeSystem();
    // The lifetime of 100 s outlasts the 30 s that the three frames ask for, so no particle dies
    // and the system stays full once it has reached its cap.
    Configure(*s, 1e8f, 100, 3);
    s->GetInitialModule().maxNumParticles = INT32_MAX;
    s->CheckConsistency();
    EXPECT_EQ(kMaxParticleCount, s->GetInitialModule().maxNumParticles);
    // At a speed of 100 each frame of 0.1 s asks for 10 s of simulation.
    s->SetPlaybackSpeed(kMaxParticlePlaybackSpeed);
    s->Play();
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    EXPECT_EQ(size_t(kMaxParticleCount), s->GetParticleCount());
    // Three frames of ten seconds each: a full system takes a few steps of each.
    EXPECT_GT(s->GetState().time, 0.0f);
    // Thirty seconds were asked for and less than one was simulated: the update gave up time to
    // keep its work within the limit, while the check above shows that it did not stall.
    EXPECT_LT(s->GetState().time, 1.0f);
}

// A prewarmed looping system whose particles live as long as a file may say
// seeks over their whole life once: that seek ends.
TEST_F(ParticleTest, APrewarmOverTheLongestLifetimeEnds)
{
    ParticleSystem* s = MakeSystem();
    // Seeking over 1e8 s in steps of 0.03 s would take more than three thousand million steps, so
    // the test finishes only if the seek is bounded.
    Configure(*s, 10, 1e8f, 3);
    s->GetSettings().prewarm = true;
    s->GetSettings().looping = true;
    s->GetSettings().lengthInSec = 0.1f;
    s->Play(true);
    EXPECT_TRUE(std::isfinite(s->GetState().time));
    // The time has to lie within the cycle of 0.1 s, however long the seek was.
    EXPECT_LE(s->GetState().time, 0.1f);
    EXPECT_GT(s->GetParticleCount(), 0u);
}

// A stored cycle as long as a file may say (the float's end or beyond):
// a prewarmed looping system seeks over it, and every particle it starts
// has a finite size, rotation and lifetime, in the seek and after it.
TEST_F(ParticleTest, APrewarmOverTheLongestStoredCycleStartsFiniteParticles)
{
    auto allFinite = [](ParticleArrays& p) {
        // The flag starts from the count, so a system without particles fails instead of passing
        // with nothing checked.
        bool finite = p.Count() > 0;
        for (size_t i = 0; i < p.Count(); ++i)
            finite = finite && std::isfinite(p.size[i]) && std::isfinite(p.rotation[i]) && std::isfinite(p.lifetime[i]);
        return finite;
    };
    // Infinity is lowered to FLT_MAX on reading and FLT_MAX is kept, so both inputs lead to the
    // same stored length below.
    for (float length : {std::numeric_limits<float>::infinity(), FLT_MAX})
    {
        ParticleSystem* source = MakeSystem("Stored");
        Configure(*source, 100, 2, 5);
        source->GetSettings().prewarm = true;
        source->GetSettings().looping = true;
        source->GetSettings().lengthInSec = length;
        // A start rotation over the cycle: a birth at a time that is no
        // number is a rotation that is none.
        MinMaxCurve& rotation = source->GetInitialModule().startRotation;
        rotation.SetState(kMMCCurve);
        rotation.SetScalar(1.5f);
        Keyframe<float> keys[2];
        keys[0].time = 0.0f, keys[1].time = 1.0f;
        keys[0].value = 0.5f, keys[1].value = 1.0f;
        rotation.GetMaxCurve().SetKeys(keys, 2);
        ParticleSystem* s = PlayReadBack(*MakeObject("Read"), *source);
        ASSERT_NE(s, nullptr);
        EXPECT_EQ(FLT_MAX, s->GetSettings().lengthInSec) << length;
        // The first check looks at the particles that the seek in Play made, and the one after the
        // frames at those with later births among them.
        EXPECT_TRUE(allFinite(s->GetParticles())) << length << " after the seek";
        for (int frame = 0; frame < 3; ++frame)
            Frame(0.1f);
        EXPECT_TRUE(std::isfinite(s->GetState().time)) << length;
        EXPECT_TRUE(allFinite(s->GetParticles())) << length << " after three frames";
    }
}

// A prewarm's seek is one update, in closed form or in steps, and an update
// counts the particles it starts: a system at the stored cap whose births
// fill it each step runs at most an update's work in Play and in each frame,
// and still moves on.
TEST_F(ParticleTest, APrewarmAtTheStoredCapAndItsFramesRunAtMostAnUpdatesWork)
{
    // Each case picks whether Play has to seek, whether the closed form may be used for it, and
    // how long particles live.
    struct Case
    {
        const char* name;
        bool prewarm;
        bool closedForm;
        float lifetime;
    };
    const Case cases[] = {
        {"prewarm in closed form", true, true, 5.0f},
        {"prewarm in steps", true, false, 5.0f},
        {"births every step", false, false, 0.05f},
    };
    for (const Case& c : cases)
    {
        ParticleSystem* s = MakeSystem();
        Configure(*s, 1e8f, c.lifetime, 3);
        s->GetInitialModule().maxNumParticles = INT32_MAX;
        s->CheckConsistency();
        s->GetSettings().prewarm = c.prewarm;
        s->GetSettings().looping = true;
        s->GetSettings().lengthInSec = 1.0f;
        // The permission is set by hand so that both ways of seeking run on an otherwise equal
        // system.
        s->GetState().analyticAllowed = c.closedForm;
        // The system from MakeSystem is already playing, so it is marked for a restart to make
        // Play begin anew and prewarm.
        s->GetState().needRestart = true;
        s->Play(true);
        // Without a prewarm Play has no seek to measure, so that case is checked only in its
        // frames.
        if (c.prewarm)
        {
            EXPECT_LE(s->GetUpdateWork(), kMaxParticleWorkPerUpdate) << c.name;
            EXPECT_GT(s->GetParticleCount(), 0u) << c.name;
        }
        for (int frame = 0; frame < 3; ++frame)
        {
            Frame(0.1f);
            EXPECT_LE(s->GetUpdateWork(), kMaxParticleWorkPerUpdate) << c.name << " frame " << frame;
            // Work above zero shows that the limit shortens an update and does not cancel it.
            EXPECT_GT(s->GetUpdateWork(), 0u) << c.name << " frame " << frame;
        }
        EXPECT_GT(s->GetState().time, 0.0f) << c.name;
        EXPECT_GT(s->GetParticleCount(), 0u) << c.name;
        EXPECT_LE(s->GetParticleCount(), size_t(kMaxParticleCount)) << c.name;
    }
}

TEST_F(ParticleTest, TheRaycastBudgetIsSharedAndLowQualitySkipsFrames)
{
    QualitySettings* quality =
        static_cast<QualitySettings*>(CreateObjectOfClass(CLASS_QualitySettings, 0, kMemBaseObject, kCreateObjectDefault));
    quality->SetDefaults();
    // Every quality level gets the same budget, so it does not matter which of them is current.
    for (QualitySetting& level : quality->m_QualitySettings)
        level.particleRaycastBudget = 300;
    SetManagerSlot(kQualitySettings, quality);
    ReportCapture capture;

    const size_t counts[] = {100, 10, 1000};
    std::vector<ParticleSystem*> systems;
    for (size_t n : counts)
    {
        ParticleSystem* s = MakeSystem();
        // With no emission and a life of 100 s the particle counts stay fixed, so the budgets
        // depend only on the 100, 10 and 1000 emitted below.
        Configure(*s, 0, 100, 1);
        s->GetInitialModule().maxNumParticles = 5000;
        s->Emit(0.0f, 0.0f, 0, int(n), 0);
        CollisionModule& c = s->GetCollisionModule();
        c.SetEnabled(true);
        c.type = 1;
        c.quality = 1;
        systems.push_back(s);
    }
    Frame(0.02f);
    EXPECT_EQ(100, systems[0]->GetRaycastBudget());
    EXPECT_EQ(10, systems[1]->GetRaycastBudget());
    // An even share of 300 is 100 for each system. The second needs only 10, and the 90 it leaves
    // go to the third, which gets 190 for its 1000 particles.
    EXPECT_EQ(190, systems[2]->GetRaycastBudget());

    // Alone at quality 2: rays on frames 5, 10, 15; at quality 0 every frame, all particles.
    systems[1]->GetCollisionModule().SetEnabled(false);
    systems[2]->GetCollisionModule().SetEnabled(false);
    systems[0]->GetCollisionModule().quality = 2;
    std::vector<int> raycastFrames;
    for (int frame = 1; frame <= 15; ++frame)
    {
        Frame(0.02f);
        // A budget of 0 marks a frame in which the system casts no rays, so the list holds just
        // the frames that did.
        if (systems[0]->GetRaycastBudget() > 0)
            raycastFrames.push_back(frame);
    }
    EXPECT_EQ((std::vector<int>{5, 10, 15}), raycastFrames);
    systems[0]->GetCollisionModule().quality = 0;
    for (int frame = 0; frame < 3; ++frame)
    {
        Frame(0.02f);
        EXPECT_EQ(int(systems[0]->GetParticleCount()), systems[0]->GetRaycastBudget());
    }
    EXPECT_EQ("", capture.Stop()) << "world collisions without physics stay quiet";
    // The slot is emptied before the object is destroyed, so the manager table is not left
    // pointing at freed memory.
    SetManagerSlot(kQualitySettings, nullptr);
    DestroyObjectNow(quality);
}

TEST_F(ParticleTest, PrewarmSimulatesOneWindowOnlyForALoopingSystem)
{
    for (bool looping : {true, false})
    {
        ParticleSystem* s = MakeSystem();
        s->Clear();
        Configure(*s, 20, 1, 9);
        s->GetSettings().looping = looping;
        s->GetSettings().prewarm = true;
        s->GetSettings().startDelay = 0.5f;
        // MakeSystem returns a system that has already started, and only one marked for a restart
        // takes its delay and prewarm again in Play.
        s->GetState().needRestart = true;
        s->Play(true);
        // The delay is used up in both cases, so a prewarm skips it even where the system does not
        // loop and nothing is simulated.
        EXPECT_FLOAT_EQ(0.0f, s->GetState().delayRemaining) << looping;
        // At 20 births a second and a life of 1 s about 20 particles are alive at a time, since
        // earlier ones have died. One more or less depends on where the births fall.
        if (looping)
            EXPECT_NEAR(20.0f, float(s->GetParticleCount()), 1.0f); // a full lifetime of births
        else
            EXPECT_EQ(0u, s->GetParticleCount());
        EXPECT_TRUE(s->IsPlaying());
    }
}

TEST_F(ParticleTest, ACulledSystemReappearsAsIfItHadKeptRunning)
{
    ParticleSystem* culled = MakeSystem("Culled");
    ParticleSystem* running = MakeSystem("Running");
    // Both systems share every setting and the seed, so being culled is the only difference
    // between them.
    for (ParticleSystem* s : {culled, running})
    {
        Configure(*s, 50, 1, 11);
        // Without a shape the particles start in one place and fly straight along z, which lets a
        // single coordinate stand for the age.
        s->GetShapeModule().SetEnabled(false);
        s->Clear();
        s->GetState().needRestart = true;
        s->Play();
    }
    // This is a precondition: the particles are thrown away on culling and have to be computed
    // again from the time alone.
    ASSERT_TRUE(culled->CanUseAnalyticBounds());
    for (int i = 0; i < 20; ++i)
        Frame(0.02f);
    culled->BecameInvisible();
    EXPECT_TRUE(culled->GetState().culled);
    EXPECT_EQ(0u, culled->GetParticleCount());
    EXPECT_EQ(-1, culled->GetActiveIndex());
    // Another 0.74 s brings the total to 1.14 s, longer than the life of 1 s, so the oldest
    // particles die and new ones are born while the system is culled.
    for (int i = 0; i < 37; ++i)
        Frame(0.02f);
    culled->BecameVisible();
    EXPECT_FALSE(culled->GetState().culled);
    EXPECT_GE(culled->GetActiveIndex(), 0);
    const std::vector<float> a = SortedZ(*culled), b = SortedZ(*running);
    // The lists may differ by one particle, as a birth or death close to the current time can fall
    // on either side.
    ASSERT_NEAR(float(b.size()), float(a.size()), 1.0f);
    // Speed 1 along +z: each particle's z is its age.
    const size_t n = std::min(a.size(), b.size());
    // Indices are counted from the end, where the oldest particles are, so an extra newborn in one
    // list does not shift all the pairs. Births come 0.02 s apart, and the tolerance is a little
    // more than that.
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(b[b.size() - n + i], a[a.size() - n + i], 0.03f) << i;
}

TEST_F(ParticleTest, ZeroAndFourWorkersGiveTheSameColumns)
{
    auto run = [&](int workers) {
        // The scheduler lives only inside this call, so the jobs are completed and the pointer is
        // cleared before it is destroyed.
        JobScheduler scheduler(workers, 4);
        ParticleSystem::SetJobScheduler(&scheduler);
        std::vector<ParticleSystem*> systems;
        for (int k = 0; k < 6; ++k)
        {
            ParticleSystem* s = MakeSystem();
            s->GetForceModule().SetEnabled(true);
            s->GetForceModule().y.SetScalar(-2.0f);
            s->GetRotationModule().SetEnabled(true);
            // Rate and seed differ for each system, for example 250 and 105 for the last, so
            // results that landed in the wrong system would show up.
            Configure(*s, 200.0f + 10 * k, 2, 100 + k);
            s->Clear();
            // The restart comes after Configure and Clear, so both runs begin from an empty system
            // with the new seed.
            s->GetState().needRestart = true;
            s->Play();
            systems.push_back(s);
        }
        for (int i = 0; i < 30; ++i)
            Frame(0.033f);
        ParticleSystem::CompleteUpdateJobs();
        ParticleSystem::SetJobScheduler(nullptr);
        std::vector<std::vector<uint8_t>> columns;
        for (ParticleSystem* s : systems)
        {
            // About 0.99 s at 200 births a second gives close to 200 particles, so the comparison
            // is not made on nearly empty columns.
            EXPECT_GT(s->GetParticleCount(), 100u);
            columns.push_back(ColumnBytes(s->GetParticles()));
            // The bytes are already copied, and destroying the objects makes sure that the second
            // run updates only its own six systems.
            DestroyObjectChecked(&s->GetGameObject(), true);
        }
        return columns;
    };
    const std::vector<std::vector<uint8_t>> serial = run(0);
    const std::vector<std::vector<uint8_t>> threaded = run(4);
    ASSERT_EQ(serial.size(), threaded.size());
    // Equality is exact, so splitting the work over threads may not change even the rounding of a
    // single number.
    for (size_t k = 0; k < serial.size(); ++k)
        EXPECT_TRUE(serial[k] == threaded[k]) << k;
}

TEST_F(ParticleTest, SubEmittersNamingEachOtherEndTheLifetimeWalk)
{
    ReportCapture capture;
    ParticleSystem* a = MakeSystem("A");
    ParticleSystem* b = MakeSystem("B");
    a->GetInitialModule().startLifetime.SetScalar(2);
    b->GetInitialModule().startLifetime.SetScalar(3);
    a->GetSubModule().SetEnabled(true);
    b->GetSubModule().SetEnabled(true);
    // The two references form a loop from A to B and back, through different kinds of sub-emitter,
    // so the walk has to remember where it has been.
    a->GetSubModule().subEmitters[4] = PPtr<Object>(b); // death
    b->GetSubModule().subEmitters[0] = PPtr<Object>(a); // birth
    // The argument is the lifetime that A itself brings: 2 plus the 3 of B makes 5, and the walk
    // stops on meeting A again instead of adding another 2.
    EXPECT_FLOAT_EQ(5.0f, a->MaxSubEmitterLifetime(2.0f));
    EXPECT_FLOAT_EQ(5.0f, b->MaxSubEmitterLifetime(3.0f));
    float window = 0;
    ASSERT_TRUE(a->ComputeSeekWindow(1.0f, window));
    // The seek window covers the same chain of 5 s, as the particles of B may outlive the A
    // particle that started them.
    EXPECT_NEAR(5.0f, window, 0.02f);
}

TEST_F(ParticleTest, TheSerializedFormReadsBackEveryModuleFieldInOrderWithTheLimits)
{
    // Values beyond the limits are written straight into the fields, and the expectations look at
    // the copy that was read, so a missing limit or a misplaced field shows there.
    ParticleSystem* s = MakeSystem();
    ParticleSystemSettings& settings = s->GetSettings();
    settings.lengthInSec = 0.0f; // limited to 0.1
    settings.startDelay = 0.25f;
    settings.speed = -2.0f;     // limited to 0
    settings.randomSeed = 0;
    settings.looping = false;
    settings.prewarm = true;
    settings.moveWithTransform = false;
    InitialModule& initial = s->GetInitialModule();
    initial.startLifetime.SetScalar(0.01f); // raised to 0.05
    initial.startSpeed.SetState(kMMCTwoConstants);
    initial.startColor.maxColor = ColorRGBA32(1, 2, 3, 4);
    initial.gravityModifier = 0.5f;
    initial.inheritVelocity = 0.25f;
    initial.maxNumParticles = -3; // raised to 0
    ShapeModule& shape = s->GetShapeModule();
    shape.type = 1;
    shape.radius = -1;  // 0.01
    shape.angle = 120;  // 90
    shape.length = -2;  // 0
    shape.boxX = 2;
    shape.placementMode = 5; // 2
    shape.randomDirection = true;
    EmissionModule& emission = s->GetEmissionModule();
    emission.rate.SetScalar(-4); // 0
    emission.burstTimes[1] = 1.5f;
    emission.burstCounts[1] = 7;
    emission.m_BurstCount = 2;
    s->GetSizeModule().SetEnabled(true);
    s->GetRotationModule().curve.SetScalar(3);
    s->GetColorModule().gradient.minMaxState = kMMGTwoColors;
    s->GetUVModule().cycles = 2.7f;  // 2
    s->GetUVModule().tilesY = 4;
    s->GetUVModule().rowIndex = 7;   // 3
    s->GetVelocityModule().inWorldSpace = true;
    s->GetForceModule().randomizePerFrame = true;
    s->GetExternalForcesModule().multiplier = 2;
    s->GetClampVelocityModule().dampen = 1.5f; // 1
    s->GetClampVelocityModule().separateAxis = true;
    // Equal ends are pulled apart by 0.001 in different directions: size and colour lower the
    // start, while rotation raises the end. The checks below therefore look at x for two of them
    // and at y for the third.
    s->GetSizeBySpeedModule().range = Vector2f(3, 3);     // (2.999, 3)
    s->GetRotationBySpeedModule().range = Vector2f(2, 2); // (2, 2.001)
    s->GetColorBySpeedModule().range = Vector2f(2, 2);    // (1.999, 2)
    s->GetCollisionModule().bounce = 3;                   // 2
    s->GetCollisionModule().collidesWith.m_Bits = 0x55;
    s->GetCollisionModule().collisionMessages = true;
    // The reference is stored as an identity, so the copy has to point at the original system and
    // not at itself.
    s->GetSubModule().subEmitters[2] = PPtr<Object>(s);

    dynamic_array<uint8_t> bytes;
    ASSERT_TRUE(WriteObjectToMemory(*s, bytes, 0));
    ParticleSystem* copy = static_cast<ParticleSystem*>(
        CreateObjectOfClass(CLASS_ParticleSystem, 0, kMemBaseObject, kCreateObjectDefault));
    // The copy is neither attached nor awakened, so what follows shows the effect of reading
    // alone.
    ASSERT_TRUE(ReadObjectFromMemory(*copy, bytes, 0));
    const ParticleSystemSettings& c = copy->GetSettings();
    EXPECT_FLOAT_EQ(0.1f, c.lengthInSec);
    EXPECT_FLOAT_EQ(0.25f, c.startDelay);
    EXPECT_FLOAT_EQ(0.0f, c.speed);
    // A seed of 0 has to come back as 0 and may not be replaced by another seed on reading.
    EXPECT_EQ(0u, c.randomSeed);
    EXPECT_FALSE(c.looping);
    EXPECT_TRUE(c.prewarm);
    EXPECT_FALSE(c.moveWithTransform);
    EXPECT_FLOAT_EQ(0.05f, copy->GetInitialModule().startLifetime.GetScalar());
    EXPECT_EQ(kMMCTwoConstants, copy->GetInitialModule().startSpeed.GetState());
    EXPECT_EQ(ColorRGBA32(1, 2, 3, 4), copy->GetInitialModule().startColor.maxColor);
    EXPECT_FLOAT_EQ(0.5f, copy->GetInitialModule().gravityModifier);
    EXPECT_FLOAT_EQ(0.25f, copy->GetInitialModule().inheritVelocity);
    EXPECT_EQ(0, copy->GetInitialModule().maxNumParticles);
    const ShapeModule& sh = copy->GetShapeModule();
    EXPECT_EQ(1, sh.type);
    EXPECT_FLOAT_EQ(0.01f, sh.radius);
    EXPECT_FLOAT_EQ(90.0f, sh.angle);
    EXPECT_FLOAT_EQ(0.0f, sh.length);
    EXPECT_FLOAT_EQ(2.0f, sh.boxX);
    EXPECT_EQ(2, sh.placementMode);
    EXPECT_TRUE(sh.randomDirection);
    EXPECT_FLOAT_EQ(0.0f, copy->GetEmissionModule().rate.GetScalar());
    EXPECT_FLOAT_EQ(1.5f, copy->GetEmissionModule().burstTimes[1]);
    EXPECT_EQ(7, copy->GetEmissionModule().burstCounts[1]);
    EXPECT_EQ(2, copy->GetEmissionModule().m_BurstCount);
    EXPECT_TRUE(copy->GetSizeModule().GetEnabled());
    EXPECT_FLOAT_EQ(3.0f, copy->GetRotationModule().curve.GetScalar());
    EXPECT_EQ(kMMGTwoColors, copy->GetColorModule().gradient.minMaxState);
    EXPECT_FLOAT_EQ(2.0f, copy->GetUVModule().cycles);
    EXPECT_EQ(3, copy->GetUVModule().rowIndex);
    EXPECT_TRUE(copy->GetVelocityModule().inWorldSpace);
    EXPECT_TRUE(copy->GetForceModule().randomizePerFrame);
    EXPECT_FLOAT_EQ(2.0f, copy->GetExternalForcesModule().multiplier);
    EXPECT_FLOAT_EQ(1.0f, copy->GetClampVelocityModule().dampen);
    EXPECT_TRUE(copy->GetClampVelocityModule().separateAxis);
    EXPECT_FLOAT_EQ(2.999f, copy->GetSizeBySpeedModule().range.x);
    EXPECT_FLOAT_EQ(2.001f, copy->GetRotationBySpeedModule().range.y);
    EXPECT_FLOAT_EQ(1.999f, copy->GetColorBySpeedModule().range.x);
    EXPECT_FLOAT_EQ(2.0f, copy->GetCollisionModule().bounce);
    EXPECT_EQ(0x55u, copy->GetCollisionModule().collidesWith.m_Bits);
    EXPECT_TRUE(copy->GetCollisionModule().collisionMessages);
    EXPECT_EQ(s->GetInstanceID(), copy->GetSubModule().subEmitters[2].GetInstanceID());
    // Read systems may not simulate in closed form (world space) and start suspended.
    EXPECT_FALSE(copy->GetState().analyticAllowed);
    EXPECT_TRUE(copy->GetState().analyticSuspended);
    DestroyObjectNow(copy);

    // The type tree describes the stored layout, so the comparisons below fix the names and their
    // order: a field that is renamed, added or moved makes the test fail.
    TypeTree tree;
    BuildObjectTypeTree(*s, tree, 0);
    std::vector<std::string> names;
    for (const TypeTree& child : tree.m_Children)
        names.push_back(child.m_Name.c_str());
    const std::vector<std::string> expected = {
        "m_GameObject", "lengthInSec", "startDelay", "speed", "randomSeed", "looping", "prewarm", "playOnAwake",
        "moveWithTransform", "InitialModule", "ShapeModule", "EmissionModule", "SizeModule", "RotationModule",
        "ColorModule", "UVModule", "VelocityModule", "ForceModule", "ExternalForcesModule", "ClampVelocityModule",
        "SizeBySpeedModule", "RotationBySpeedModule", "ColorBySpeedModule", "CollisionModule", "SubModule"};
    EXPECT_EQ(expected, names);
    const TypeTree* emissionTree = TypeTree::FindNodeByPath(tree, "EmissionModule");
    ASSERT_NE(nullptr, emissionTree);
    std::vector<std::string> fields, types;
    for (const TypeTree& child : emissionTree->m_Children)
    {
        fields.push_back(child.m_Name.c_str());
        types.push_back(child.m_Type.c_str());
    }
    // The bursts are stored as four counts followed by four times, not in pairs, although the
    // module keeps them in two arrays.
    EXPECT_EQ((std::vector<std::string>{"enabled", "m_Type", "rate", "cnt0", "cnt1", "cnt2", "cnt3", "time0", "time1",
                                        "time2", "time3", "m_BurstCount"}),
              fields);
    EXPECT_EQ((std::vector<std::string>{"bool", "int", "MinMaxCurve", "UInt16", "UInt16", "UInt16", "UInt16", "float",
                                        "float", "float", "float", "UInt8"}),
              types);
    const TypeTree* curve = TypeTree::FindNodeByPath(tree, "EmissionModule.rate");
    ASSERT_NE(nullptr, curve);
    // Name and type are joined into one string, so a single comparison covers both, along with the
    // order.
    std::vector<std::string> curveFields;
    for (const TypeTree& child : curve->m_Children)
        curveFields.push_back(std::string(child.m_Name.c_str()) + ":" + child.m_Type.c_str());
    EXPECT_EQ((std::vector<std::string>{"scalar:float", "maxCurve:AnimationCurve", "minCurve:AnimationCurve",
                                        "minMaxState:SInt16"}),
              curveFields);
    const TypeTree* shapeMesh = TypeTree::FindNodeByPath(tree, "ShapeModule.m_Mesh");
    ASSERT_NE(nullptr, shapeMesh);
    EXPECT_STREQ("PPtr<Mesh>", shapeMesh->m_Type.c_str());
    const TypeTree* range = TypeTree::FindNodeByPath(tree, "ColorBySpeedModule.range");
    ASSERT_NE(nullptr, range);
    // Only this one bit is compared, so other flags on the field may change without failing the
    // test.
    EXPECT_EQ(0x200000u, range->m_MetaFlag & 0x200000u);
}

TEST_F(ParticleTest, AddingBySystemNameBringsARendererWithoutAMaterial)
{
    GameObject* go = MakeObject("Named");
    ReportCapture capture;
    Component* added = AddComponentByName(*go, "ParticleSystem", nullptr);
    EXPECT_EQ("", capture.Stop());
    ASSERT_NE(nullptr, added);
    // Only the particle system was asked for, so finding a renderer here shows that adding by name
    // brings the component it needs.
    Renderer* renderer = static_cast<Renderer*>(go->FindComponentDerivedFrom(CLASS_ParticleSystemRenderer));
    ASSERT_NE(nullptr, renderer);
    ASSERT_EQ(1, renderer->MaterialCount());
    // The renderer has one material slot and the reference in it is empty, as an instance ID of 0
    // names no object.
    EXPECT_EQ(0, renderer->MaterialAt(0).GetInstanceID());
}

// The run's count of frames with emission: a burst's frame counts once, the
// frames in which its particles only age do not, nor a frame too short to
// update.
TEST_F(ParticleTest, OnlyTheFramesThatStartParticlesCountAsEmitting)
{
    ParticleSystem* s = MakeSystem();
    // The rate is 0, so the burst set below is the only source of particles.
    Configure(*s, 0, 5, 3);
    EmissionModule& emission = s->GetEmissionModule();
    emission.m_BurstCount = 1;
    emission.burstTimes[0] = 0.05f;
    emission.burstCounts[0] = 10;
    std::vector<bool> counted;
    // The first frame ends at 0.02 s and the second is too short to count. The third runs from
    // 0.02 to 0.06 s and so passes the burst at 0.05 s, and the last two only age its particles.
    for (float dt : {0.02f, 0.00005f, 0.04f, 0.02f, 0.02f})
    {
        // The counter runs on over the whole process, so each frame is judged by the change and
        // not by the value.
        const int before = ParticleSystem::GetFramesWithEmission();
        Frame(dt);
        counted.push_back(ParticleSystem::GetFramesWithEmission() != before);
    }
    EXPECT_EQ((std::vector<bool>{false, false, true, false, false}), counted);
    // Ten particles in all show that the burst fired once and was not repeated by the later
    // frames.
    EXPECT_EQ(10u, s->GetParticleCount());
}
