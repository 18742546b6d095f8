/*
 * Runs the particle modules over a range of a system's particle arrays: births, emission counts,
 * forces, velocities, rotation, colour, size, sheet frames, wind and sub-emitters. InitialModule
 * fills new particles and, at each step, clears moduleVelocity and rotationSpeed, so its Update
 * has to come before the modules that add to them. Modules that read speed see velocity plus
 * moduleVelocity as they stand at that moment. Random choices in the per-particle curves come from
 * the particle's stored seed plus an offset for the module, so they repeat from step to step
 * without being stored. The UpdateProcedural methods reach the state at a given age by integrating
 * the curves instead of stepping. Colour and size modules multiply into arrays the caller has
 * already filled.
 */
#include "Runtime/Particles/ParticleModules.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Particles/ParticleCurveLoops.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Player/TimeManager.h"

namespace
{
// A particle born with no lifetime is at its end (it dies at this step).
inline float NormalizedAge(const ParticleArrays& p, size_t i)
{
    // The lifetime column counts down from startLifetime, so this runs from 0 at birth to 1 at the
    // end. With a startLifetime of 4 and 1 left, the result is (4 - 1) / 4 = 0.75.
    return p.startLifetime[i] > 0.0f ? (p.startLifetime[i] - p.lifetime[i]) / p.startLifetime[i] : 1.0f;
}

inline float Speed(const ParticleArrays& p, size_t i)
{
    // Both parts count, so the by-speed modules react to what VelocityModule added as well as to
    // the velocity that forces built up.
    return Magnitude(p.velocity[i] + p.moduleVelocity[i]);
}

inline float SpeedToTime(float s, const Vector2f& range)
{
    // Maps the range linearly onto 0 to 1 and clamps what lies outside. For a range of 2 to 6, f
    // is 0.25 and a speed of 3 gives 0.75 - 0.5 = 0.25. The ends must differ, since the width is a
    // divisor; SoundSpeedRange produces such a range.
    const float f = 1.0f / (range.y - range.x);
    const float t = s * f - range.x * f;
    return t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
}

// The k-th draws of a particle's own generator.
inline void ParticleFloats(uint32_t seed, uint32_t offset, float out[3])
{
    // The generator is rebuilt from the seed on each call, so a particle gets the same three
    // values at every step. The callers use them in x, y, z order.
    ParticleRandom r(seed + offset);
    for (int k = 0; k < 3; ++k)
        out[k] = r.GetFloat();
}

// colors[i] times the gradient at time(i), one loop per gradient mode: the
// fast tables for the gradient modes, the plain evaluation for the others.
// The colour byte comes from the particle's seed plus offset.
template <class Time>
void MultiplyByGradient(const MinMaxGradient& g, const ParticleArrays& p, ColorRGBA32* colors, size_t first,
                        size_t end, uint32_t offset, Time&& time)
{
    // Called only by the modes that blend two colours or fall through to the plain evaluation, so
    // the single-colour and single-gradient loops do no random work.
    auto byte = [&](size_t i) { return ParticleWordToByte(ParticleFirstWord(p.randomSeed[i] + offset)); };
    switch (g.minMaxState)
    {
    case kMMGColor:
    {
        // The single-colour mode reads maxColor; minColor plays no part in it.
        const ColorRGBA32 k = g.maxColor;
        for (size_t i = first; i < end; ++i)
            colors[i] = MultiplyColor32(colors[i], k);
        return;
    }
    case kMMGTwoColors:
        for (size_t i = first; i < end; ++i)
            colors[i] = MultiplyColor32(colors[i], BlendColor32(g.minColor, g.maxColor, byte(i)));
        return;
    case kMMGGradient:
    case kMMGTwoGradients:
    {
        // The tables are prepared once per call, before the loops, and live on the stack. In the
        // single-gradient mode only hi is read afterwards.
        OptimizedGradient hi, lo;
        g.Prepare(hi, lo);
        if (g.minMaxState == kMMGGradient)
            for (size_t i = first; i < end; ++i)
                colors[i] = MultiplyColor32(colors[i], EvaluateOptimizedGradient(hi, time(i)));
        else
            for (size_t i = first; i < end; ++i)
            {
                // Both gradients are read at the same time, and the particle's byte then sets its
                // place between them. That byte depends on the seed alone, so a particle does not
                // jump between the gradients as it ages.
                const float t = time(i);
                const ColorRGBA32 k =
                    BlendColor32Packed(EvaluateOptimizedGradient(lo, t), EvaluateOptimizedGradient(hi, t), byte(i));
                colors[i] = MultiplyColor32(colors[i], k);
            }
        return;
    }
    default:
        for (size_t i = first; i < end; ++i)
            colors[i] = MultiplyColor32(colors[i], g.Evaluate(time(i), byte(i)));
        return;
    }
}

// Shared by all systems that ask for an automatic seed.
uint32_t s_SeedCounter = 0x1337u;
} // namespace

uint32_t NextParticleSystemSeed()
{
    // Increments before returning, so the first seed handed out is 0x1338 and successive calls
    // give different seeds.
    return ++s_SeedCounter;
}

// ---------------------------------------------------------------------------
// InitialModule

InitialModule::InitialModule()
    : ParticleSystemModule(true), gravityModifier(0.0f), inheritVelocity(0.0f), maxNumParticles(1000)
{
}

// Makes a range that SpeedToTime can divide by: both ends finite and within the limits, and the
// top above the bottom. The caller picks which end gives way when the range is too narrow or
// reversed. With moveTop, 5 to 3 becomes 5 to 5.001; without it, 2.999 to 3.
Vector2f SoundSpeedRange(Vector2f range, bool moveTop)
{
    range.x = std::isfinite(range.x) ? std::clamp(range.x, -kMaxParticleScalar, kMaxParticleScalar) : 0.0f;
    range.y = std::isfinite(range.y) ? std::clamp(range.y, -kMaxParticleScalar, kMaxParticleScalar) : 1.0f;
    // The gap grows with the size of the ends, because a float cannot resolve 0.001 next to a
    // large value. At 2000 the gap is 2000 * 1e-6 = 0.002; below 1000 the floor of 0.001 holds.
    const float gap = std::max(0.001f, std::max(std::fabs(range.x), std::fabs(range.y)) * 1e-6f);
    // The width itself is measured: near 1e8 an end plus 0.001 is the end,
    // and an empty range would be kept.
    if (!(range.y - range.x >= 0.001f))
    {
        if (moveTop)
            range.y = range.x + gap;
        else
            range.x = range.y - gap;
    }
    return range;
}

void InitialModule::CheckConsistency()
{
    // A lifetime that is not a number would never run out: it takes the least.
    float s = startLifetime.GetScalar();
    if (!(s >= 0.05f))
        s = 0.05f;
    // The same ceiling as in BirthLifetime, which has to apply it again because a curve can yield
    // more than its scalar was checked for here.
    if (s > 1e8f)
        s = 1e8f;
    startLifetime.SetScalar(s);
    // The negated test also catches a size that is not a number, which a plain "less than zero"
    // test would let through.
    if (!(startSize.GetScalar() > 0.0f))
        startSize.SetScalar(0.0f);
    // Values that are not finite numbers would carry every particle off with them.
    for (MinMaxCurve* c : {&startSpeed, &startRotation})
        if (!std::isfinite(c->GetScalar()))
        {
            // The polynomials are rebuilt at once, since they would otherwise still carry the
            // scalar that was just replaced.
            c->SetScalar(0.0f);
            c->BuildPolynomials();
        }
    for (float* value : {&gravityModifier, &inheritVelocity})
        *value = std::isfinite(*value) ? std::clamp(*value, -kMaxParticleScalar, kMaxParticleScalar) : 0.0f;
    maxNumParticles = std::clamp(maxNumParticles, 0, kMaxParticleCount);
    // Lifetime and size may both have been given a new scalar above, so their polynomials are
    // built after the last change.
    startLifetime.BuildPolynomials();
    startSize.BuildPolynomials();
}

void InitialModule::ResetSeed(const ParticleSystemSettings& settings)
{
    // A seed of 0 asks for a fresh one from the counter. Any other value restarts the same
    // sequence, so the same settings give the same draws.
    random.Seed(settings.randomSeed != 0 ? settings.randomSeed : NextParticleSystemSeed());
}

Vector3f InitialModule::GetGravity(const ParticleSystemSettings& settings, const ParticleSystemState& state) const
{
    // Gravity is given in world space. With moveWithTransform the particles are simulated in the
    // emitter's local space, so the vector has to be turned into that space before it is added to
    // their velocities.
    Vector3f g = GetParticleGravity() * gravityModifier;
    if (settings.moveWithTransform)
        g = state.worldToLocal.MultiplyVector3(g);
    return g;
}

namespace
{
struct StartValues
{
    ColorRGBA32 color;
    float size, lifetime, rotation;
};

StartValues DrawStartValues(InitialModule& m, float tn)
{
    // A single word drives all four values, so they are correlated: a particle that draws near the
    // top of its size range does the same for lifetime and rotation. FillParticle draws a second
    // word for the seed, so changing the number or order of draws changes everything a seeded
    // system emits.
    const uint32_t r = m.random.Get();
    const float u = ParticleWordToFloat(r);
    StartValues v;
    v.color = m.startColor.Evaluate(tn, ParticleWordToByte(r));
    v.size = m.startSize.Evaluate(tn, u);
    v.lifetime = m.startLifetime.Evaluate(tn, u);
    v.rotation = m.startRotation.Evaluate(tn, u);
    return v;
}

// The drawn lifetime, at least 0: one that is not a number (a curve's key)
// is 0, so the particle dies at its first step, and no lifetime passes the
// module's longest.
float BirthLifetime(const StartValues& v)
{
    return v.lifetime > 0.0f ? std::min(v.lifetime, 1e8f) : 0.0f;
}

void FillParticle(InitialModule& m, ParticleArrays& p, size_t i, const Matrix4x4f& matrix, const StartValues& v,
                  float lifetime)
{
    // The particle starts at the matrix's origin and heads along its Z axis. The startSpeed curve
    // is not applied here.
    p.position[i] = matrix.GetPosition();
    p.velocity[i] = matrix.GetAxisZ();
    p.moduleVelocity[i] = Vector3f(0, 0, 0);
    // The full lifetime is kept next to the remaining one. A particle born part way through a step
    // has less left than its full lifetime, and NormalizedAge then shows it as already aged.
    p.startLifetime[i] = BirthLifetime(v);
    p.lifetime[i] = lifetime;
    p.size[i] = v.size > 0.0f ? v.size : 0.0f;
    p.rotation[i] = v.rotation;
    // The rotation speed and rotation axis columns are optional, so they are written only where
    // the arrays hold them.
    if (p.HasRotationSpeed())
        p.rotationSpeed[i] = 0.0f;
    p.color[i] = v.color;
    // This seed is the source of the particle's later random choices; the modules add their own
    // offsets to it. It must stay unchanged for as long as the particle lives.
    p.randomSeed[i] = m.random.Get();
    if (p.HasRotationAxis())
        p.rotationAxis[i] = Vector3f(0, 0, 1);
    // A new particle owes its birth sub-emitters no fraction yet; SubModule::Update carries these
    // columns forward from here.
    for (int k = 0; k < p.GetSubEmitterColumnCount(); ++k)
        p.subEmitterAccumulators[k][i] = 0.0f;
}
} // namespace

// Fills the slots from first to the current count, which the caller must have added beforehand.
// These particles start with their whole lifetime left, unlike those of StartEmissionBatch.
void InitialModule::Start(const ParticleSystemSettings& settings, const ParticleSystemState&, ParticleArrays& particles,
                          const Matrix4x4f& emitterMatrix, size_t first, float t)
{
    // The start curves run over the system's cycle, so 1.5 seconds into a 5 second cycle reads
    // them at 0.3. The cycle length must not be zero.
    const float tn = t / settings.lengthInSec;
    for (size_t i = first; i < particles.Count(); ++i)
    {
        const StartValues v = DrawStartValues(*this, tn);
        FillParticle(*this, particles, i, emitterMatrix, v, BirthLifetime(v));
    }
}

// Appends the batch one particle at a time instead of resizing up front, because those whose
// lifetime has already run out take no slot.
void InitialModule::StartEmissionBatch(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                       ParticleArrays& particles, const EmissionBatch& batch)
{
    const float tn = batch.time / settings.lengthInSec;
    // With moveWithTransform the particles live in local space, where the emitter sits at the
    // origin; otherwise they are placed straight into the world.
    const Matrix4x4f matrix = settings.moveWithTransform ? Matrix4x4f::Identity() : state.localToWorld;
    for (int j = 0; j < batch.count; ++j)
    {
        const StartValues v = DrawStartValues(*this, tn);
        // Spreads the births across the step, while particles past spreadCount, the bursts, share
        // one age. With a lifetime of 2, age 0.1, stepFraction 0.02 and accumulator 0.5, particle
        // j = 3 loses 0.1 + 0.02 * 3.5 = 0.17 and has 1.83 left.
        const float remaining = BirthLifetime(v) - batch.age -
                                (j < batch.spreadCount ? batch.stepFraction * (batch.accumulator + float(j)) : 0.0f);
        // It would have died before the step ended. Its start values have already been drawn, so
        // the generator has moved on by one word although no particle appears.
        if (remaining < 0.0f)
            continue;
        const size_t i = particles.Count();
        // When the arrays cannot grow, the rest of the batch is dropped and the particles added so
        // far stay.
        if (!particles.Resize(i + 1))
            return;
        FillParticle(*this, particles, i, matrix, v, remaining);
    }
}

void InitialModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                           ParticleArrays& particles, size_t first, size_t end, float dt) const
{
    const Vector3f g = GetGravity(settings, state) * dt;
    // A velocity change shorter than 1e-4 (1e-8 squared) is skipped, which saves the loop when
    // gravity is off.
    if (!(SqrMagnitude(g) < 1e-8f))
        for (size_t i = first; i < end; ++i)
            particles.velocity[i] += g;
    // The modules that follow add to moduleVelocity and rotationSpeed. Without this reset their
    // contributions would pile up from one step to the next.
    for (size_t i = first; i < end; ++i)
        particles.moduleVelocity[i] = Vector3f(0, 0, 0);
    if (particles.HasRotationSpeed())
        for (size_t i = first; i < end; ++i)
            particles.rotationSpeed[i] = 0.0f;
}

// ---------------------------------------------------------------------------
// EmissionModule

EmissionModule::EmissionModule() : ParticleSystemModule(true), m_Type(0), m_BurstCount(0)
{
    // The slots get usable defaults of 30 particles at time 0, but m_BurstCount is 0, so none of
    // them fires until the count is raised.
    for (int i = 0; i < 4; ++i)
    {
        burstTimes[i] = 0.0f;
        burstCounts[i] = 30;
    }
}

void EmissionModule::CheckConsistency()
{
    // With 0 as the first argument, std::max also returns 0 for a rate that is not a number,
    // because the comparison fails.
    rate.SetScalar(std::max(0.0f, rate.GetScalar()));
    rate.BuildPolynomials();
    // The count is cut to the array's size before it serves as a loop bound, since the stored
    // number may exceed the four slots. Slots beyond the count keep their times as they are.
    for (int i = 0; i < std::min<int>(m_BurstCount, 4); ++i)
        burstTimes[i] = std::max(0.0f, burstTimes[i]);
}

SubEmitterEmission EmissionModule::GetEmissionData() const
{
    SubEmitterEmission data;
    data.type = m_Type;
    // Burst data is copied, but the rate is a pointer to this module's own curve, so the result
    // must not outlive the module.
    data.rate = &rate;
    for (int i = 0; i < 4; ++i)
    {
        data.burstTimes[i] = burstTimes[i];
        data.burstCounts[i] = burstCounts[i];
    }
    data.burstCount = m_BurstCount;
    return data;
}

namespace
{
int CountBurstsIn(const SubEmitterEmission& data, float from, float to)
{
    int sum = 0;
    // The interval includes from and excludes to, so a burst on the border of two steps fires
    // once. A burst at 1.0 is missed by 0.9 to 1.0 and counted by 1.0 to 1.1.
    for (int i = 0; i < std::min<int>(data.burstCount, 4); ++i)
        if (data.burstTimes[i] >= from && data.burstTimes[i] < to)
            sum += data.burstCounts[i];
    return sum;
}

// A float particle count as an int, saturating instead of leaving the range.
int SaturatingCount(float n)
{
    if (!(n > 0.0f))
        return 0;
    // 2147483520 is the largest float below 2^31, equal to 0x7FFFFF80. Converting anything larger
    // to int would be undefined.
    if (n >= 2147483520.0f)
        return 0x7FFFFF80;
    return int(n);
}
} // namespace

int EmissionModule::CountBursts(float from, float to) const
{
    return CountBurstsIn(GetEmissionData(), from, to);
}

// Works out how many particles a step from t0 to t1 owes. On return accumulator[0] holds the share
// of the step per particle, 1 / n, and accumulator[1] the fraction carried to the next call, so
// the caller must keep that second value. The count includes bursts; spreadCount does not.
void ComputeEmissionFromData(const SubEmitterEmission& data, float accumulator[2], const Vector3f& emitterVelocity,
                             float t0, float t1, float dt, float lengthInSec, int& count, int& spreadCount)
{
    const MinMaxCurve& rate = *data.rate;
    float n;
    float a = 0.0f, b = 0.0f;
    if (data.type != 0)
    {
        const float speed = Magnitude(emitterVelocity);
        // Emission by distance: the rate is per unit travelled. A rate of 2 at speed 3 over 0.1
        // seconds owes 0.6 of a particle, and an emitter at rest owes nothing.
        n = std::max(0.0f, rate.Evaluate(t1 / lengthInSec, 1.0f)) * dt * speed;
    }
    else
    {
        a = std::max(0.0f, t1);
        b = std::max(0.0f, t0);
        // The time has wrapped past the end of the cycle, so the step has two pieces: 0 to a, and
        // b to the end. With a length of 5, t0 = 4.9, t1 = 0.1 and a rate of 10, that is 10 * 0.1
        // + 10 * 0.1 = 2. The tail uses the rate at the end of the cycle.
        if (a < b)
            n = std::max(0.0f, rate.Evaluate(a / lengthInSec, 1.0f)) * a +
                std::max(0.0f, rate.Evaluate(lengthInSec / lengthInSec, 1.0f)) * (lengthInSec - b);
        else
            n = std::max(0.0f, rate.Evaluate(a / lengthInSec, 1.0f)) * (a - b);
    }
    if (!(n >= 0.0f) || n > 1e9f)
        n = n > 0.0f ? 1e9f : 0.0f; // a hostile rate stays countable
    // For a tiny or zero n the share is set to 1, which avoids a division by zero.
    accumulator[0] = n >= 0.0001f ? 1.0f / n : 1.0f;
    // Whole particles are taken out and the rest is carried over. With 0.7 carried and 0.6 new,
    // the sum is 1.3: one particle now and 0.3 kept, so low rates still emit in time.
    accumulator[1] += n;
    const int k = SaturatingCount(accumulator[1]);
    accumulator[1] -= float(k);
    // After a saturated count or a bad incoming value the remainder may fall outside 0 to 1 or not
    // be a number; it starts again from 0.
    if (!(accumulator[1] >= 0.0f && accumulator[1] < 1.0f))
        accumulator[1] = 0.0f;
    spreadCount = k;
    count = k;
    if (data.type == 0)
    {
        // On a wrapped step bursts are sought in both pieces. The small margin past lengthInSec
        // lets a burst set exactly at the end of the cycle fire, which the open upper bound would
        // otherwise exclude.
        const int64_t bursts = a < b ? int64_t(CountBurstsIn(data, 0.0f, a)) + CountBurstsIn(data, b, lengthInSec + 0.0001f)
                                     : int64_t(CountBurstsIn(data, b, a));
        // The sum is formed in 64 bits, so adding bursts to an already saturated count cannot
        // overflow int.
        count = int(std::min<int64_t>(int64_t(count) + bursts, 0x7FFFFF80));
    }
}

void EmissionModule::ComputeEmission(float accumulator[2], const Vector3f& emitterVelocity, float t0, float t1,
                                     float dt, float lengthInSec, int& count, int& spreadCount) const
{
    ComputeEmissionFromData(GetEmissionData(), accumulator, emitterVelocity, t0, t1, dt, lengthInSec, count,
                            spreadCount);
}

// ---------------------------------------------------------------------------
// Rotation

void RotationModule::Update(const ParticleSystemSettings&, const ParticleSystemState&, ParticleArrays& p,
                            size_t first, size_t end) const
{
    // Without the column there is nowhere to add the speed, so the module does nothing.
    if (!p.HasRotationSpeed())
        return;
    const CurveSampler s(curve);
    // The curve's form is picked once, outside the loop, and the body is compiled for each form.
    // Age and random value are passed as callables, so that they need not be computed up front.
    // The result is added, because RotationBySpeedModule writes to the same column.
    DispatchCurveLoop(s.loop, [&](auto form) {
        for (size_t i = first; i < end; ++i)
            p.rotationSpeed[i] += SampleCurve<decltype(form)::value>(
                s, [&] { return NormalizedAge(p, i); },
                [&] { return ParticleFirstFloat(p.randomSeed[i], kParticleSeedRotation); });
    });
}

namespace
{
// Integral (or double integral) of a curve from 0 to a, min and max forms blended by u.
struct IntegratedCurve
{
    void Build(const MinMaxCurve& c, bool twice)
    {
        // Both forms are integrated in place, so after Build they no longer hold the curve itself.
        // The doubled flag records which evaluator fits them, and Evaluate depends on it.
        c.BuildPolynomialN(maxForm, minForm, 1.0f);
        if (twice)
        {
            maxForm.DoubleIntegrate();
            minForm.DoubleIntegrate();
        }
        else
        {
            maxForm.Integrate();
            minForm.Integrate();
        }
        doubled = twice;
    }
    float Evaluate(float a, float u) const
    {
        const float hi = doubled ? maxForm.EvaluateDoubleIntegral(a) : maxForm.EvaluateIntegral(a);
        const float lo = doubled ? minForm.EvaluateDoubleIntegral(a) : minForm.EvaluateIntegral(a);
        // u = 0 gives the min form and u = 1 the max form. With lo = 2, hi = 6 and u = 0.25 the
        // result is 1.5 + 1.5 = 3.
        return lo * (1.0f - u) + hi * u;
    }
    CurvePolynomialN maxForm, minForm;
    bool doubled = false;
};
} // namespace

void RotationModule::UpdateProcedural(const ParticleSystemState&, ParticleArrays& p) const
{
    IntegratedCurve integral;
    integral.Build(curve, false);
    // The integral runs over normalized age, so multiplying by the lifetime turns it back into
    // seconds. A constant speed of 90 at half of a 4 second life gives 45 * 4 = 180. It is added
    // to the start rotation already in the column, and the seed offset matches Update's, so both
    // choose the same curve for a particle.
    for (size_t i = 0; i < p.Count(); ++i)
        p.rotation[i] += p.startLifetime[i] *
                         integral.Evaluate(NormalizedAge(p, i), ParticleFirstFloat(p.randomSeed[i], kParticleSeedRotation));
}

void RotationBySpeedModule::Update(const ParticleSystemSettings&, const ParticleSystemState&, ParticleArrays& p,
                                   size_t first, size_t end) const
{
    if (!p.HasRotationSpeed())
        return;
    const CurveSampler s(curve);
    // The curve is read at the particle's place in the speed range instead of its age. Its own
    // seed offset keeps its random choice apart from RotationModule's.
    DispatchCurveLoop(s.loop, [&](auto form) {
        for (size_t i = first; i < end; ++i)
            p.rotationSpeed[i] += SampleCurve<decltype(form)::value>(
                s, [&] { return SpeedToTime(Speed(p, i), range); },
                [&] { return ParticleFirstFloat(p.randomSeed[i], kParticleSeedRotationBySpeed); });
    });
}

// ---------------------------------------------------------------------------
// Colour

void ColorModule::UpdateColor(const ParticleArrays& p, ColorRGBA32* colors, size_t first, size_t end) const
{
    // Tints the caller's colour array and leaves the particle's stored colour alone, so the tint
    // does not build up from one call to the next as long as the caller refills the array.
    MultiplyByGradient(gradient, p, colors, first, end, kParticleSeedColor, [&](size_t i) { return NormalizedAge(p, i); });
}

void ColorBySpeedModule::UpdateColor(const ParticleArrays& p, ColorRGBA32* colors, size_t first, size_t end) const
{
    // The speed is read at the time of the call, so the tint follows whatever the velocity modules
    // have left in both velocity columns.
    MultiplyByGradient(gradient, p, colors, first, end, kParticleSeedColorBySpeed,
                       [&](size_t i) { return SpeedToTime(Speed(p, i), range); });
}

// ---------------------------------------------------------------------------
// Forces

namespace
{
// The box that encloses [lo, hi] taken by the inverse of an affine matrix.
void InverseTransformBox(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& matrix)
{
    Matrix4x4f inverse;
    // A matrix that cannot be inverted leaves the box as it was given.
    if (!InvertAffineMatrix(matrix, inverse))
        return;
    const Vector3f c = (boxMin + boxMax) * 0.5f, e = (boxMax - boxMin) * 0.5f;
    // The box starts inside out, so the first corner sets both bounds.
    Vector3f lo(FLT_MAX, FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX, -FLT_MAX);
    for (int corner = 0; corner < 8; ++corner)
    {
        // The three bits of the corner number choose the sign on each axis: corner 5 (binary 101)
        // is +x, -y, +z. All eight are needed, because after a rotation any of them may become an
        // extreme.
        const Vector3f q(c.x + ((corner & 1) ? e.x : -e.x), c.y + ((corner & 2) ? e.y : -e.y),
                         c.z + ((corner & 4) ? e.z : -e.z));
        const Vector3f t = inverse.MultiplyPoint3(q);
        for (int k = 0; k < 3; ++k)
        {
            lo[k] = std::min(lo[k], t[k]);
            hi[k] = std::max(hi[k], t[k]);
        }
    }
    boxMin = lo;
    boxMax = hi;
}
} // namespace

// Returns the matrix from the module's space to the particles' space, or null when the two agree
// and no conversion is needed. Particles are in local space with moveWithTransform and in world
// space without it. The pointer refers into state and is good only as long as state is.
const Matrix4x4f* GetSpaceConversion(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                     bool moduleInWorldSpace)
{
    if (!settings.moveWithTransform && !moduleInWorldSpace)
        return &state.localToWorld;
    if (settings.moveWithTransform && moduleInWorldSpace)
        return &state.worldToLocal;
    return nullptr;
}

void ForceModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state, ParticleArrays& p,
                         size_t first, size_t end, float dt)
{
    const Matrix4x4f* m = GetSpaceConversion(settings, state, inWorldSpace);
    const CurveSampler axes[3] = {CurveSampler(x), CurveSampler(y), CurveSampler(z)};
    // Collects what the three curves need together, so that ages and random values are computed
    // once per particle or not at all.
    bool needTime = false, needRandom = false, constant = true;
    for (const CurveSampler& s : axes)
    {
        needTime |= CurveLoopNeedsTime(s.loop);
        needRandom |= CurveLoopNeedsRandom(s.loop);
        constant &= s.loop == CurveLoop::kConstant;
    }
    // With three constant curves and no per-frame randomness the push is the same for all
    // particles, so it is converted and scaled once. A constant sampler keeps its value in lo.
    if (constant && !randomizePerFrame)
    {
        Vector3f F(axes[0].lo, axes[1].lo, axes[2].lo);
        if (m != nullptr)
            F = m->MultiplyVector3(F);
        const Vector3f step = F * dt;
        for (size_t i = first; i < end; ++i)
            p.velocity[i] += step;
        return;
    }

    // A chunk at a time: ages and random values once, then each axis in the
    // loop of its own curve form.
    constexpr size_t kChunk = 128;
    // Buffers on the stack, filled only where needed: age stays unset when no curve reads time,
    // and u when none reads a random value. For 300 particles the chunks are 128, 128 and 44.
    float age[kChunk], u[3][kChunk], force[3][kChunk];
    for (size_t base = first; base < end; base += kChunk)
    {
        const size_t n = std::min(kChunk, end - base);
        if (needTime)
            for (size_t j = 0; j < n; ++j)
                age[j] = NormalizedAge(p, base + j);
        if (randomizePerFrame)
        {
            // These draws come from the module's own generator, which is why Update is not const.
            // They are taken particle by particle in x, y, z order, so the chunk size does not
            // affect which particle gets which value.
            for (size_t j = 0; j < n; ++j)
                for (int k = 0; k < 3; ++k)
                    u[k][j] = random.GetFloat();
        }
        else if (needRandom)
            for (size_t j = 0; j < n; ++j)
            {
                float draws[3];
                // Here the values depend on the particle's seed, so a particle keeps its place
                // between the min and max curves for its whole life.
                ParticleFloats(p.randomSeed[base + j], kParticleSeedForce, draws);
                for (int k = 0; k < 3; ++k)
                    u[k][j] = draws[k];
            }
        for (int k = 0; k < 3; ++k)
            DispatchCurveLoop(axes[k].loop, [&](auto form) {
                for (size_t j = 0; j < n; ++j)
                    force[k][j] = SampleCurve<decltype(form)::value>(axes[k], [&] { return age[j]; }, [&] { return u[k][j]; });
            });
        for (size_t j = 0; j < n; ++j)
        {
            // The axes are evaluated in the module's space, so the conversion has to wait until
            // all three components are known.
            Vector3f F(force[0][j], force[1][j], force[2][j]);
            if (m != nullptr)
                F = m->MultiplyVector3(F);
            p.velocity[base + j] += F * dt;
        }
    }
}

// Adds the velocity and displacement that the force has built up since birth, without stepping.
// The per-particle draws are the ones Update uses when randomizePerFrame is off; the module's
// generator is not touched. The current matrix is applied to the whole integral, as if it had not
// changed during the particle's life.
void ForceModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                   ParticleArrays& p) const
{
    const Matrix4x4f* m = GetSpaceConversion(settings, state, inWorldSpace);
    IntegratedCurve single[3], twice[3];
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int k = 0; k < 3; ++k)
    {
        single[k].Build(*axes[k], false);
        twice[k].Build(*axes[k], true);
    }
    for (size_t i = 0; i < p.Count(); ++i)
    {
        float u[3];
        ParticleFloats(p.randomSeed[i], kParticleSeedForce, u);
        const float a = NormalizedAge(p, i);
        const float T = p.startLifetime[i];
        Vector3f I1, I2;
        for (int k = 0; k < 3; ++k)
        {
            I1[k] = single[k].Evaluate(a, u[k]);
            I2[k] = twice[k].Evaluate(a, u[k]);
        }
        if (m != nullptr)
        {
            I1 = m->MultiplyVector3(I1);
            I2 = m->MultiplyVector3(I2);
        }
        // One factor of the lifetime per integration. A constant force of 2 over a full life of 3
        // seconds has I1 = 2 and I2 = 1, so the velocity gains 6 and the position 9, which is half
        // of 2 * 3 * 3.
        p.velocity[i] += I1 * T;
        p.position[i] += I2 * (T * T);
    }
}

void ForceModule::CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& matrix,
                                            float maxLifetime) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    // The double integral is over normalized age, so its range scales with the square of the
    // longest lifetime. A range of 0 to 1 with a lifetime of 3 gives 0 to 9. The incoming box is
    // overwritten, not extended.
    const float L2 = maxLifetime * maxLifetime;
    for (int k = 0; k < 3; ++k)
    {
        const Vector2f r = axes[k]->GetDoubleIntegralRange();
        boxMin[k] = L2 * r.x;
        boxMax[k] = L2 * r.y;
    }
    // The box was built on world axes, so it is taken back through the emitter's matrix and may
    // grow if that matrix rotates.
    if (inWorldSpace)
        InverseTransformBox(boxMin, boxMax, matrix);
}

// ---------------------------------------------------------------------------
// Wind zones

List<WindZoneEntry>& WindZoneList()
{
    // Created on the first call, so the list exists no matter how early a zone is registered.
    static List<WindZoneEntry> list;
    return list;
}

// Takes a snapshot of the registered wind zones into state, in world space, for Update to read.
// The block belongs to state until ReleaseWindZones frees it.
void ExternalForcesModule::PrepareWindZones(const ParticleSystemSettings&, ParticleSystemState& state) const
{
    // An earlier snapshot is freed first, so repeated calls do not leak. It also zeroes the count,
    // so the early returns below leave a state in which Update finds no zones.
    ReleaseWindZones(state);
    List<WindZoneEntry>& zones = WindZoneList();
    int count = 0;
    for (ListNode<WindZoneEntry>* n = zones.first(); n != zones.end(); n = n->GetNext())
        ++count;
    if (count == 0)
        return;
    state.windZones = static_cast<WindZoneRecord*>(
        LabelledAllocateAligned(sizeof(WindZoneRecord) * count, 16, kMemParticlesTemp, 0, __FILE__, __LINE__));
    if (state.windZones == nullptr)
        return;
    const TimeManager* time = TimeManagerInstanceIfAny();
    const float now = time != nullptr ? float(time->GetTimeSinceLevelLoad()) : 0.0f;
    int k = 0;
    for (ListNode<WindZoneEntry>* n = zones.first(); n != zones.end(); n = n->GetNext())
    {
        const WindZoneEntry& zone = *n->GetOwner();
        WindZoneRecord& r = state.windZones[k++];
        // A zone without an object or transform keeps the identity matrix: it sits at the origin
        // and points along +Z.
        Transform* t = zone.gameObject != nullptr ? zone.gameObject->QueryComponent<Transform>() : nullptr;
        Matrix4x4f m = Matrix4x4f::Identity();
        if (t != nullptr)
            t->GetLocalToWorldMatrix(m);
        r.position = m.GetPosition();
        r.direction = m.GetAxisZ();
        r.mode = float(zone.mode);
        r.radius = zone.radius;
        const float theta = now * 3.1415927f * zone.pulseFrequency;
        // Three cosines of different rates give an uneven pulse. Each is at most 1 and their sum
        // is scaled by 0.333, so the strength stays within about pulseMagnitude of its base. At
        // time 0, a strength of 10 with a magnitude of 0.5 gives 10 * (1 + 0.5 * 0.999) = 14.995.
        r.strength = zone.strength *
                     (1.0f + zone.pulseMagnitude * 0.333f * (std::cos(theta) + std::cos(0.05f * theta) + std::cos(0.375f * theta)));
    }
    // Set last, once all the records are filled.
    state.windZoneCount = count;
}

void ExternalForcesModule::ReleaseWindZones(ParticleSystemState& state)
{
    if (state.windZones != nullptr)
        LabelledFree(state.windZones, kMemParticlesTemp);
    // Clearing the pointer makes a second release harmless.
    state.windZones = nullptr;
    state.windZoneCount = 0;
}

void ExternalForcesModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                  ParticleArrays& p, size_t first, size_t end, float dt) const
{
    // The records are in world space, so positions and directions are brought into local space
    // when the particles are simulated there.
    const Matrix4x4f m = settings.moveWithTransform ? state.worldToLocal : Matrix4x4f::Identity();
    const Vector3f bc = (state.boundsMin + state.boundsMax) * 0.5f;
    const Vector3f be = (state.boundsMax - state.boundsMin) * 0.5f;
    for (int z = 0; z < state.windZoneCount; ++z)
    {
        const WindZoneRecord& r = state.windZones[z];
        const Vector3f pos = m.MultiplyPoint3(r.position);
        const float strength = r.strength * multiplier;
        const int mode = int(r.mode);
        if (mode == 0)
        {
            // Mode 0 has no position or falloff: the whole range gets the same push.
            const Vector3f d = m.MultiplyVector3(r.direction) * (strength * dt);
            for (size_t i = first; i < end; ++i)
                p.velocity[i] += d;
        }
        else if (mode == 1)
        {
            // Squared distance from the zone's centre to the system's bounding box, summed over
            // the axes on which the centre lies outside. With half-extent 2 around 0 and a centre
            // at x = 5, the excess is 3 and the sum 9.
            float dist2 = 0.0f;
            for (int k = 0; k < 3; ++k)
            {
                const float out = std::fabs(pos[k] - bc[k]) - be[k];
                if (out > 0.0f)
                    dist2 += out * out;
            }
            // A zone that does not reach the box is skipped whole. A radius of 3 against a squared
            // distance of 9 does not count as reaching it.
            if (!(dist2 < r.radius * r.radius))
                continue;
            for (size_t i = first; i < end; ++i)
            {
                const Vector3f v = pos - p.position[i];
                const float dist = Magnitude(v);
                // Too close to the centre there is no usable direction, so the zero vector gives
                // no push and avoids a division by zero.
                const Vector3f n = dist > 1e-5f ? v / dist : Vector3f(0, 0, 0);
                float f = dist / r.radius;
                f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
                // The strength falls with the square of the distance: full at the centre, 0.75 at
                // half the radius and 0 at the radius and beyond, thanks to the clamp of f.
                p.velocity[i] += n * (strength * (1.0f - f * f) * dt);
            }
        }
    }
}

// ---------------------------------------------------------------------------
// Velocity limits

void ClampVelocityModule::CheckConsistency()
{
    dampen = std::clamp(dampen, 0.0f, 1.0f);
    // std::clamp passes on a value that is not a number, because both of its comparisons fail;
    // this test catches it.
    if (!(dampen >= 0.0f))
        dampen = 0.0f;
    for (MinMaxCurve* c : {&x, &y, &z, &magnitude})
    {
        // A limit below zero or not a number becomes 0. The polynomials are rebuilt for all four
        // curves, changed or not.
        if (!(c->GetScalar() > 0.0f))
            c->SetScalar(0.0f);
        c->BuildPolynomials();
    }
}

void ClampVelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                 ParticleArrays& p, size_t first, size_t end) const
{
    // An excess over the limit shrinks by the factor keep on each call, whatever the length of the
    // step. A dampen of 1 cuts straight to the limit and 0 leaves the speed unchanged.
    const float keep = 1.0f - dampen;
    if (separateAxis)
    {
        // The limits apply along the module's axes, so the velocity is taken into that space and
        // back again. Both stay null when the spaces agree, and they must be set as a pair.
        const Matrix4x4f* to = nullptr;
        const Matrix4x4f* back = nullptr;
        if (!settings.moveWithTransform && !inWorldSpace)
        {
            to = &state.worldToLocal;
            back = &state.localToWorld;
        }
        else if (settings.moveWithTransform && inWorldSpace)
        {
            to = &state.localToWorld;
            back = &state.worldToLocal;
        }
        const MinMaxCurve* axes[3] = {&x, &y, &z};
        for (size_t i = first; i < end; ++i)
        {
            // The limit applies to the total velocity, but only the velocity column is rewritten.
            // That is why moduleVelocity is taken off again at the end.
            Vector3f v = p.velocity[i] + p.moduleVelocity[i];
            if (to != nullptr)
                v = to->MultiplyVector3(v);
            float u[3];
            ParticleFloats(p.randomSeed[i], kParticleSeedClampVelocity, u);
            const float a = NormalizedAge(p, i);
            for (int k = 0; k < 3; ++k)
            {
                const float L = axes[k]->Evaluate(a, u[k]);
                const float c = v[k];
                // The sign is kept and the magnitude pulled towards the limit. For c = -10, L = 4
                // and dampen = 0.5 the result is -(10 * 0.5 + 4 * 0.5) = -7.
                if (std::fabs(c) > L)
                    v[k] = (c < 0.0f ? -1.0f : 1.0f) * (std::fabs(c) * keep + L * dampen);
            }
            if (back != nullptr)
                v = back->MultiplyVector3(v);
            p.velocity[i] = v - p.moduleVelocity[i];
        }
        return;
    }
    const CurveSampler limit(magnitude);
    DispatchCurveLoop(limit.loop, [&](auto form) {
        for (size_t i = first; i < end; ++i)
        {
            const Vector3f v = p.velocity[i] + p.moduleVelocity[i];
            float s = Magnitude(v);
            // Below 1e-5 there is no reliable direction; n is then zero, and so is the total
            // velocity written back.
            const Vector3f n = s > 1e-5f ? v / s : Vector3f(0, 0, 0);
            const float L = SampleCurve<decltype(form)::value>(
                limit, [&] { return NormalizedAge(p, i); },
                [&] { return ParticleFirstFloat(p.randomSeed[i], kParticleSeedClampVelocity); });
            // Only the length changes, so the direction of travel survives, unlike in the
            // separate-axis mode.
            if (L < s)
                s = s * keep + L * dampen;
            p.velocity[i] = n * s - p.moduleVelocity[i];
        }
    });
}

// ---------------------------------------------------------------------------
// The texture-sheet module's fields and checks.

UVModule::UVModule()
    : ParticleSystemModule(false), tilesX(1), tilesY(1), animationType(0), rowIndex(0), cycles(1.0f), randomRow(true)
{
}

void UVModule::CheckConsistency()
{
    animationType = std::clamp(animationType, 0, 1);
    // A sheet's frames are counted in int and float: at most 4096 by 4096 keeps
    // every frame number exact and the count within int.
    tilesX = std::clamp(tilesX, 1, kMaxSheetTiles);
    tilesY = std::clamp(tilesY, 1, kMaxSheetTiles);
    // Only whole cycles are kept, at least one: 2.7 becomes 2, while 0.4 or a value that is not a
    // number becomes 1.
    const float whole = std::floor(cycles);
    cycles = whole > 1.0f ? std::min(whole, kMaxSheetCycles) : 1.0f;
    // Depends on tilesY, so it must come after the clamp of that field.
    rowIndex = std::clamp(rowIndex, 0, tilesY - 1);
    float s = frameOverTime.GetScalar();
    if (!(s >= 0.0f))
        s = 0.0f;
    // The scalar is held to 0 to 1 because the curve gives a fraction of a cycle, and the
    // polynomials are built from the final value.
    frameOverTime.SetScalar(std::min(s, 1.0f));
    frameOverTime.BuildPolynomials();
}

// ---------------------------------------------------------------------------
// Sizes, texture sheet and velocity

void SizeModule::UpdateSize(const ParticleArrays& p, float* sizes, size_t first, size_t end) const
{
    // Multiplies into sizes the caller has filled, so the two size modules combine: factors of 0.5
    // and 2 leave the size as it was. A negative curve value counts as 0, so a size never flips
    // its sign.
    const CurveSampler s(curve);
    DispatchCurveLoop(s.loop, [&](auto form) {
        for (size_t i = first; i < end; ++i)
            sizes[i] *= std::max(0.0f, SampleCurve<decltype(form)::value>(
                                           s, [&] { return NormalizedAge(p, i); },
                                           [&] { return ParticleFirstFloat(p.randomSeed[i], kParticleSeedSize); }));
    });
}

void SizeBySpeedModule::UpdateSize(const ParticleArrays& p, float* sizes, size_t first, size_t end) const
{
    const CurveSampler s(curve);
    // The same product as in SizeModule, with the curve read at the particle's place in the speed
    // range and a seed offset of its own.
    DispatchCurveLoop(s.loop, [&](auto form) {
        for (size_t i = first; i < end; ++i)
            sizes[i] *= std::max(0.0f, SampleCurve<decltype(form)::value>(
                                           s, [&] { return SpeedToTime(Speed(p, i), range); },
                                           [&] { return ParticleFirstFloat(p.randomSeed[i], kParticleSeedSizeBySpeed); }));
    });
}

void UVModule::UpdateFrames(const ParticleArrays& p, float* frames, size_t first, size_t end) const
{
    auto cyclesAt = [&](size_t i) {
        // Only the fraction of the running cycle count is kept. With 3 cycles and a curve value of
        // 0.5 that is 1.5, hence 0.5: half way through the second pass. An exact whole number
        // wraps to 0.
        const float f = cycles * frameOverTime.Evaluate(NormalizedAge(p, i), ParticleFirstFloat(p.randomSeed[i], kParticleSeedUVFrame));
        return f - std::floor(f);
    };
    // In this mode the animation runs over the whole sheet, so the cycle's fraction is the result
    // as it stands.
    if (animationType == 0)
    {
        for (size_t i = first; i < end; ++i)
            frames[i] = cyclesAt(i);
        return;
    }
    // The share of the sheet one row takes up: for 4 by 2 tiles, 4 * (1 / 8) = 0.5.
    const float h = float(tilesX) * (1.0f / float(tilesX * tilesY));
    // A draw of exactly 1 would name the row past the last: it takes the last.
    auto rowOf = [&](float u) { return std::min(std::floor(float(tilesY) * u), float(tilesY - 1)); };
    // The chosen row passes through the same rounding as a random one. With four rows and rowIndex
    // 2, h is 0.25, rowOf(0.5) is 2 and the row starts at 0.5.
    const float fixedRow = h * rowOf(h * float(rowIndex));
    for (size_t i = first; i < end; ++i)
    {
        const float e = cyclesAt(i);
        // The row has its own seed offset, so it does not depend on the frame draw and stays the
        // same for the particle's life.
        const float r0 = randomRow ? h * rowOf(ParticleFirstFloat(p.randomSeed[i], kParticleSeedUVRow)) : fixedRow;
        // Moves from the row's start to the start of the next one. With r0 = 0.5, h = 0.25 and e =
        // 0.4 this is 0.3 + 0.3 = 0.6.
        frames[i] = r0 * (1.0f - e) + (r0 + h) * e;
    }
}

void VelocityModule::Update(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                            ParticleArrays& p, size_t first, size_t end) const
{
    const Matrix4x4f* m = GetSpaceConversion(settings, state, inWorldSpace);
    // Three scalar curves give all particles the same velocity, so it is converted once and no
    // seeds are read.
    if (x.GetState() == kMMCScalar && y.GetState() == kMMCScalar && z.GetState() == kMMCScalar)
    {
        Vector3f v(x.GetScalar(), y.GetScalar(), z.GetScalar());
        if (m != nullptr)
            v = m->MultiplyVector3(v);
        for (size_t i = first; i < end; ++i)
            p.moduleVelocity[i] += v;
        return;
    }
    for (size_t i = first; i < end; ++i)
    {
        float u[3];
        ParticleFloats(p.randomSeed[i], kParticleSeedVelocity, u);
        const float a = NormalizedAge(p, i);
        Vector3f v(x.Evaluate(a, u[0]), y.Evaluate(a, u[1]), z.Evaluate(a, u[2]));
        if (m != nullptr)
            v = m->MultiplyVector3(v);
        // Written to moduleVelocity, not velocity: this is the curve's value at the present age,
        // set anew at each step, and must not build up the way a force does.
        p.moduleVelocity[i] += v;
    }
}

// Moves particles by the integral of the velocity curves since birth. It uses the same three draws
// as Update, so a particle follows the same curves in either mode.
void VelocityModule::UpdateProcedural(const ParticleSystemSettings& settings, const ParticleSystemState& state,
                                      ParticleArrays& p) const
{
    const Matrix4x4f* m = GetSpaceConversion(settings, state, inWorldSpace);
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    IntegratedCurve integral[3];
    for (int k = 0; k < 3; ++k)
        integral[k].Build(*axes[k], false);
    for (size_t i = 0; i < p.Count(); ++i)
    {
        float u[3];
        ParticleFloats(p.randomSeed[i], kParticleSeedVelocity, u);
        const float a = NormalizedAge(p, i);
        Vector3f I, V;
        for (int k = 0; k < 3; ++k)
        {
            I[k] = integral[k].Evaluate(a, u[k]);
            V[k] = axes[k]->Evaluate(a, u[k]);
        }
        if (m != nullptr)
        {
            I = m->MultiplyVector3(I);
            V = m->MultiplyVector3(V);
        }
        // A constant velocity of 2 at half of a 4 second life integrates to 1, and 1 * 4 moves the
        // particle 4 units.
        p.position[i] += I * p.startLifetime[i];
        // The present value is stored as well, so that code reading the total velocity, such as
        // Speed, sees this module's part.
        p.moduleVelocity[i] += V;
    }
}

void VelocityModule::CalculateProceduralBounds(Vector3f& boxMin, Vector3f& boxMax, const Matrix4x4f& emitterMatrix,
                                               float maxLifetime) const
{
    const MinMaxCurve* axes[3] = {&x, &y, &z};
    for (int k = 0; k < 3; ++k)
    {
        // The curve's lowest and highest values held for the longest lifetime: a range of -1 to 3
        // over 2 seconds gives -2 to 6. The incoming box is replaced.
        const Vector2f r = axes[k]->GetRange();
        boxMin[k] = maxLifetime * r.x;
        boxMax[k] = maxLifetime * r.y;
    }
    if (inWorldSpace)
        InverseTransformBox(boxMin, boxMax, emitterMatrix);
}

// ---------------------------------------------------------------------------
// Sub-emitters

ParticleSystem* SubModule::ResolveSubEmitter(const PPtr<Object>& reference)
{
    Object* o = reference.Resolve();
    // The class is checked before the cast, so a reference that resolves to nothing or to another
    // kind of object gives null.
    return o != nullptr && o->GetClassIDOfInstance() == CLASS_ParticleSystem ? static_cast<ParticleSystem*>(o) : nullptr;
}

int SubModule::GetSubEmittersOfType(int type, ParticleSystem* out[kMaxSubEmittersPerType]) const
{
    if (type < 0 || type > 2)
        return 0;
    int n = 0;
    // Each type owns two neighbouring slots. Found systems are packed to the front of out, and
    // entries past the returned number are not written, so callers must go by the count.
    for (int k = 0; k < kMaxSubEmittersPerType; ++k)
        if (ParticleSystem* s = ResolveSubEmitter(subEmitters[2 * type + k]))
            out[n++] = s;
    return n;
}

int SubModule::GetSubEmitters(ParticleSystem* out[6]) const
{
    // All six entries are cleared first, so here the unused tail is null, in contrast to
    // GetSubEmittersOfType.
    for (int k = 0; k < 6; ++k)
        out[k] = nullptr;
    int n = 0;
    for (int k = 0; k < 6; ++k)
        if (ParticleSystem* s = ResolveSubEmitter(subEmitters[k]))
            out[n++] = s;
    return n;
}

int SubModule::GetSubEmitterCount(int type) const
{
    ParticleSystem* found[kMaxSubEmittersPerType];
    // Counts the references that resolve right now, not the slots that are filled in.
    return GetSubEmittersOfType(type, found);
}

void SubModule::Update(ParticleSystem& system, const ParticleSystemSettings&, ParticleSystemState& state,
                       ParticleArrays& p, size_t from, size_t to, float dt) const
{
    // Each record needs its own accumulator column, so the loop stops at whichever of the two runs
    // out first.
    const int records = std::min(state.birthSubEmitterCount, p.GetSubEmitterColumnCount());
    for (int k = 0; k < records; ++k)
    {
        const SubEmitterRecord& record = state.birthSubEmitters[k];
        const float cycle = record.lengthInSec;
        // The bound is worked out again on each pass, so the loop stays within the arrays should
        // the count drop while events are emitted.
        for (size_t i = from; i < std::min(to, p.Count()); ++i)
        {
            const float age = p.startLifetime[i] - p.lifetime[i];
            // The particle's age at the start of this step, measured from the end of the
            // sub-emitter's delay. At age 0.5 with dt 0.1 and a delay of 0.3 it is 0.1. A particle
            // younger than the step counts from 0.
            const float t = std::max(age - dt, 0.0f) - record.startDelay;
            // A birth sub-emitter runs for one cycle per particle: nothing before the delay is
            // over and nothing after the cycle's length.
            if (!(t >= 0.0f && t < cycle))
                continue;
            // Same layout as in ComputeEmissionFromData: the first entry is scratch for this call,
            // the second the fraction this particle carries for this sub-emitter.
            float accumulator[2] = {0.0f, p.subEmitterAccumulators[k][i]};
            system.EmitSubEmitterEvent(accumulator, record, 0, k, p, i, t, dt, cycle);
            // Without storing the fraction again, a rate below one particle per step would never
            // add up to a whole one.
            p.subEmitterAccumulators[k][i] = accumulator[1];
        }
    }
}
