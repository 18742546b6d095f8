// The module loops over 10000 particles per curve or gradient form, against
// the per-particle full evaluation they replace.
#include <benchmark/benchmark.h>
#include <random>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Particles/ParticleModules.h"
#include "Runtime/Threads/ThreadIdentity.h"

namespace
{
const size_t kParticles = 10000;

struct Particles
{
    ParticleArrays p;
    ParticleSystemSettings settings;
    ParticleSystemState state;

    Particles()
    {
        std::mt19937 rng(5);
        std::uniform_real_distribution<float> v(-3.0f, 3.0f), share(0.0f, 1.0f);
        p.EnableRotationSpeed();
        p.Resize(kParticles);
        for (size_t i = 0; i < kParticles; ++i)
        {
            p.position[i] = p.moduleVelocity[i] = Vector3f(0, 0, 0);
            p.velocity[i] = Vector3f(v(rng), v(rng), v(rng));
            p.startLifetime[i] = 2.0f;
            p.lifetime[i] = 2.0f * share(rng);
            p.rotationSpeed[i] = 0.0f;
            p.randomSeed[i] = uint32_t(rng());
            p.color[i] = ColorRGBA32(200, 150, 100, 255);
        }
    }
};

void SetKeys(AnimationCurve<float>& c, std::initializer_list<std::pair<float, float>> keys)
{
    std::vector<Keyframe<float>> k;
    for (const auto& key : keys)
    {
        Keyframe<float> f;
        f.time = key.first;
        f.value = key.second;
        f.inSlope = f.outSlope = 0.0f;
        k.push_back(f);
    }
    c.SetKeys(k.data(), int(k.size()));
}

// Form 0 constant, 1 two constants, 2 one optimized curve, 3 two optimized
// curves, 4 a curve of four keys (the full evaluation).
void MakeCurve(MinMaxCurve& c, int64_t form)
{
    const int16_t states[] = {kMMCScalar, kMMCTwoConstants, kMMCCurve, kMMCTwoCurves, kMMCCurve};
    c.SetState(states[form]);
    c.SetScalar(1.5f);
    if (form == 4)
        SetKeys(c.GetMaxCurve(), {{0, 0}, {0.3f, 2}, {0.6f, -1}, {1, 1}});
    else
        SetKeys(c.GetMaxCurve(), {{0, 0}, {0.5f, 2}, {1, 1}});
    SetKeys(c.GetMinCurve(), {{0, -1}, {1, 0}});
    c.BuildPolynomials();
}

const char* FormName(int64_t form)
{
    const char* names[] = {"constant", "two constants", "curve", "two curves", "general"};
    return names[form];
}

void BM_ForceUpdate(benchmark::State& run)
{
    Particles data;
    ForceModule force;
    for (MinMaxCurve* c : {&force.x, &force.y, &force.z})
        MakeCurve(*c, run.range(0));
    run.SetLabel(FormName(run.range(0)));
    for (auto _ : run)
    {
        force.Update(data.settings, data.state, data.p, 0, kParticles, 0.01f);
        benchmark::DoNotOptimize(data.p.velocity.data());
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ForceUpdate)->DenseRange(0, 4);

// The same force through MinMaxCurve::Evaluate for every particle and axis.
void BM_ForceFullEvaluation(benchmark::State& run)
{
    Particles data;
    MinMaxCurve axes[3];
    for (MinMaxCurve& c : axes)
        MakeCurve(c, run.range(0));
    run.SetLabel(FormName(run.range(0)));
    ParticleArrays& p = data.p;
    for (auto _ : run)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            ParticleRandom r(p.randomSeed[i] + kParticleSeedForce);
            const float a = (p.startLifetime[i] - p.lifetime[i]) / p.startLifetime[i];
            Vector3f F;
            for (int k = 0; k < 3; ++k)
                F[k] = axes[k].Evaluate(a, r.GetFloat());
            p.velocity[i] += F * 0.01f;
        }
        benchmark::DoNotOptimize(p.velocity.data());
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ForceFullEvaluation)->DenseRange(0, 4);

void BM_RotationUpdate(benchmark::State& run)
{
    Particles data;
    RotationModule rotation;
    MakeCurve(rotation.curve, run.range(0));
    run.SetLabel(FormName(run.range(0)));
    for (auto _ : run)
    {
        rotation.Update(data.settings, data.state, data.p, 0, kParticles);
        benchmark::DoNotOptimize(data.p.rotationSpeed.data());
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_RotationUpdate)->DenseRange(0, 4);

void BM_ClampVelocityMagnitude(benchmark::State& run)
{
    Particles data;
    ClampVelocityModule clamp;
    MakeCurve(clamp.magnitude, run.range(0));
    clamp.dampen = 0.0f; // the velocities stay as they are from one iteration to the next
    run.SetLabel(FormName(run.range(0)));
    for (auto _ : run)
    {
        clamp.Update(data.settings, data.state, data.p, 0, kParticles);
        benchmark::DoNotOptimize(data.p.velocity.data());
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ClampVelocityMagnitude)->DenseRange(0, 4);

// Gradient modes 0 colour, 1 gradient, 2 two colours, 3 two gradients.
void BM_ColorUpdate(benchmark::State& run)
{
    Particles data;
    ColorModule color;
    color.gradient.minMaxState = int16_t(run.range(0));
    color.gradient.minColor = ColorRGBA32(10, 20, 30, 40);
    GradientColorKey keys[3] = {{ColorRGBAf(1, 0, 0.2f, 1), 0.0f}, {ColorRGBAf(0, 1, 0.5f, 1), 0.4f},
                                {ColorRGBAf(0.3f, 0.1f, 1, 1), 1.0f}};
    GradientAlphaKey alphas[2] = {{1.0f, 0.0f}, {0.2f, 1.0f}};
    color.gradient.maxGradient.SetKeys(keys, 3, alphas, 2);
    color.gradient.minGradient.SetKeys(keys, 2, alphas, 1);
    dynamic_array<ColorRGBA32> out = data.p.color;
    for (auto _ : run)
    {
        color.UpdateColor(data.p, out.data(), 0, kParticles);
        benchmark::DoNotOptimize(out.data());
    }
    run.SetItemsProcessed(int64_t(run.iterations()) * int64_t(kParticles));
}
BENCHMARK(BM_ColorUpdate)->DenseRange(0, 3);
} // namespace

int main(int argc, char** argv)
{
    SetCurrentThreadAsMain();
    EngineMemoryThreadStarted();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
