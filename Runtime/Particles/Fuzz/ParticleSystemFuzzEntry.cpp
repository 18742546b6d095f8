#include "Runtime/Particles/Fuzz/ParticleSystemFuzzEntry.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <limits>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/Transform.h"
#include "Runtime/Camera/CameraClasses.h"
#include "Runtime/Graphics/GraphicsClasses.h"
#include "Runtime/Misc/CoreClasses.h"
#include "Runtime/Misc/EngineStartup.h"
#include "Runtime/Misc/GameObjectUtility.h"
#include "Runtime/Mono/ScriptingClasses.h"
#include "Runtime/Particles/ParticleGeometry.h"
#include "Runtime/Particles/ParticleSystem.h"
#include "Runtime/Particles/ParticlesClasses.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Serialize/SerializeUtility.h"
#include "Runtime/Serialize/SerializedFile.h"
#include "Runtime/Shaders/ShaderClasses.h"
#include "Runtime/Testing/FuzzSeeds.h"
#include "Runtime/Utilities/FiniteNumbers.h"

namespace
{
ParticleSystemFuzzStats g_Stats;
TimeManager* g_Time = nullptr;
double g_Clock = 0.0;

// The block after the stream: the numbers, then the module switches and the
// frames to step.
enum Number
{
    kPlaybackSpeed,   // a script's
    kStartSpeed,      // the rest are a data file's
    kStartSize,
    kStartLifetime,
    kEmissionRate,
    kGravityModifier,
    kCurveKeyValue,   // the first key of every module curve in use
    kCurveKeySlope,
    kStartRotation,
    kPositionX,       // the emitter's place, a script's
    kPositionY,
    kPositionZ,
    kLengthInSec,
    kStartDelay,
    kModuleScalar,    // the scalar of every module curve in use
    kBurstTime,
    kNumberCount
};
struct Trailer
{
    float numbers[kNumberCount];
    uint32_t switches;
    uint32_t frames;
};
const size_t kTrailerSize = sizeof(Trailer);
static_assert(kTrailerSize == 72, "the seeds' layout");

enum Switch : uint32_t
{
    kSetFileNumbers = 1u << 0,
    kSetPlaybackSpeed = 1u << 1,
    kSetPosition = 1u << 2,
    kModuleSwitchShift = 3, // then one bit a module, flipping its enabled flag
    kStopAndClear = 1u << 16,
    kPlayAgain = 1u << 17,
};

const float kFrameDeltas[] = {0.02f, 1.0f / 30.0f, 0.1f, 0.3333f};

// The input being stepped, for a fault's report.
const uint8_t* g_Data = nullptr;
size_t g_Size = 0;

[[noreturn]] void Fault(const char* what, size_t particle, int frame)
{
    std::fprintf(stderr, "particle %zu: %s after frame %d\n", particle, what, frame);
    Trailer t = {};
    if (g_Size >= kTrailerSize)
        std::memcpy(&t, g_Data + g_Size - kTrailerSize, kTrailerSize);
    for (float x : t.numbers)
        std::fprintf(stderr, "%g ", double(x));
    std::fprintf(stderr, "switches %#x frames %#x, %zu bytes\n", t.switches, t.frames, g_Size);
    std::abort();
}

bool Finite(const Vector3f& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Every module curve, with the modules' switches in bit order.
struct ModuleCurves
{
    ParticleSystemModule* module;
    MinMaxCurve* curves[4];
};

void ModulesOf(ParticleSystem& s, ModuleCurves out[11])
{
    VelocityModule& v = s.GetVelocityModule();
    ForceModule& f = s.GetForceModule();
    ClampVelocityModule& c = s.GetClampVelocityModule();
    const ModuleCurves all[11] = {
        {&s.GetSizeModule(), {&s.GetSizeModule().curve}},
        {&s.GetRotationModule(), {&s.GetRotationModule().curve}},
        {&s.GetColorModule(), {}},
        {&s.GetUVModule(), {&s.GetUVModule().frameOverTime}},
        {&v, {&v.x, &v.y, &v.z}},
        {&f, {&f.x, &f.y, &f.z}},
        {&s.GetExternalForcesModule(), {}},
        {&c, {&c.x, &c.y, &c.z, &c.magnitude}},
        {&s.GetSizeBySpeedModule(), {&s.GetSizeBySpeedModule().curve}},
        {&s.GetRotationBySpeedModule(), {&s.GetRotationBySpeedModule().curve}},
        {&s.GetColorBySpeedModule(), {}},
    };
    std::copy(std::begin(all), std::end(all), out);
}

void SetFirstKey(MinMaxCurve& curve, float value, float slope)
{
    AnimationCurve<float>& keys = curve.GetMaxCurve();
    if (keys.GetKeyCount() == 0)
    {
        Keyframe<float> key[2];
        key[0].time = 0.0f;
        key[1].time = 1.0f;
        key[0].value = key[1].value = 1.0f;
        keys.SetKeys(key, 2);
    }
    std::vector<Keyframe<float>> k;
    for (int i = 0; i < keys.GetKeyCount(); ++i)
        k.push_back(keys.GetKey(i));
    k[0].value = value;
    k[0].outSlope = slope;
    keys.SetKeys(k.data(), int(k.size()));
}

// The numbers a data file may hold, put into the system's stream and read
// back: they pass the reader's checks as a stored file's would.
void SetFileNumbers(ParticleSystem& system, const Trailer& t)
{
    InitialModule& initial = system.GetInitialModule();
    initial.startSpeed.SetScalar(t.numbers[kStartSpeed]);
    initial.startSize.SetScalar(t.numbers[kStartSize]);
    initial.startLifetime.SetScalar(t.numbers[kStartLifetime]);
    initial.startRotation.SetScalar(t.numbers[kStartRotation]);
    initial.gravityModifier = t.numbers[kGravityModifier];
    EmissionModule& emission = system.GetEmissionModule();
    emission.rate.SetScalar(t.numbers[kEmissionRate]);
    emission.burstTimes[0] = t.numbers[kBurstTime];
    system.GetSettings().lengthInSec = t.numbers[kLengthInSec];
    system.GetSettings().startDelay = t.numbers[kStartDelay];
    ModuleCurves modules[11];
    ModulesOf(system, modules);
    for (int m = 0; m < 11; ++m)
    {
        if ((t.switches >> (kModuleSwitchShift + m)) & 1u)
            modules[m].module->SetEnabled(!modules[m].module->GetEnabled());
        if (!modules[m].module->GetEnabled())
            continue;
        for (MinMaxCurve* curve : modules[m].curves)
            if (curve != nullptr)
            {
                curve->SetScalar(t.numbers[kModuleScalar]);
                if (curve->GetState() == kMMCCurve || curve->GetState() == kMMCTwoCurves)
                    SetFirstKey(*curve, t.numbers[kCurveKeyValue], t.numbers[kCurveKeySlope]);
            }
    }
    dynamic_array<uint8_t> bytes(kMemSerializationTemp);
    WriteObjectToMemory(system, bytes, 0);
    ReadObjectFromMemory(system, bytes, 0);
}

// The render-time colours, sizes and sheet frames, and the quads of the four
// quad modes seen from a camera before the emitter.
void CheckRenderOutput(ParticleSystem& system, int frame)
{
    ParticleArrays& p = system.GetParticles();
    const size_t n = p.Count();
    if (n == 0)
        return;
    std::vector<ColorRGBA32> colors(n);
    std::vector<float> sizes(n);
    float* frames = nullptr;
    system.ApplyRenderModules(colors.data(), sizes.data(), frames, 0, n, n);
    for (size_t i = 0; i < n; ++i)
    {
        if (!std::isfinite(sizes[i]))
            Fault("the render size is not finite", i, frame);
        if (frames != nullptr && !std::isfinite(frames[i]))
            Fault("the sheet frame is not finite", i, frame);
    }
    QuadGenerationParams params;
    params.viewMatrix = Matrix4x4f::Identity();
    params.viewMatrix.Get(2, 3) = -10.0f;
    params.inverseView = Matrix4x4f::Identity();
    params.inverseView.Get(2, 3) = 10.0f;
    params.modelView = params.viewMatrix;
    params.sizeSlope = 0.5f;
    params.sizeOffset = 0.0f;
    int tilesX = 1, tilesY = 1;
    system.GetUVTiles(tilesX, tilesY);
    params.tilesX = tilesX;
    params.tilesY = tilesY;
    params.invTilesX = 1.0f / float(tilesX);
    params.invTilesY = 1.0f / float(tilesY);
    params.tileCount = float(tilesX) * float(tilesY);
    params.hasFrames = frames != nullptr;
    params.velocityScale = 0.5f;
    params.lengthScale = 2.0f;
    ParticleRenderArrays arrays;
    arrays.color = colors.data();
    arrays.size = sizes.data();
    arrays.frame = frames;
    const size_t quads = std::min<size_t>(n, kMaxParticlesPerChunk);
    std::vector<ParticleVertex> vertices(quads * 4);
    for (int mode = kParticleRenderBillboard; mode <= kParticleRenderVertical; ++mode)
    {
        SetupQuadAxesAndNormals(params, mode, 1.0f, false);
        GenerateQuads(mode, params, p, arrays, 0, quads, vertices.data());
        for (size_t v = 0; v < vertices.size(); ++v)
            if (!Finite(vertices[v].position) || !std::isfinite(vertices[v].uv.x) ||
                !std::isfinite(vertices[v].uv.y) || !std::isfinite(vertices[v].tangent.z))
                Fault("a quad vertex is not finite", v / 4, frame);
    }
    if (frames != nullptr)
        LabelledFree(frames, kMemParticlesTemp);
}

void CheckParticles(ParticleSystem& system, int frame)
{
    const ParticleSystemState& s = system.GetState();
    if (!std::isfinite(s.time) || !std::isfinite(s.accumulatedDt))
        Fault("the system's time is not finite", 0, frame);
    if (!Finite(s.boundsMin) || !Finite(s.boundsMax))
        Fault("the system's bounds are not finite", 0, frame);
    ParticleArrays& p = system.GetParticles();
    const size_t n = p.Count();
    g_Stats.particles = std::max(g_Stats.particles, n);
    if (n > size_t(std::max(0, system.GetInitialModule().maxNumParticles)))
        Fault("the count is above the system's cap", n, frame);
    for (size_t i = 0; i < n; ++i)
    {
        if (!Finite(p.position[i]) || !Finite(p.velocity[i]) || !Finite(p.moduleVelocity[i]))
            Fault("a place or velocity is not finite", i, frame);
        if (!std::isfinite(p.size[i]) || !std::isfinite(p.rotation[i]) || !std::isfinite(p.lifetime[i]) ||
            !std::isfinite(p.startLifetime[i]))
            Fault("a size, rotation or lifetime is not finite", i, frame);
        if (p.HasRotationSpeed() && !std::isfinite(p.rotationSpeed[i]))
            Fault("a rotation speed is not finite", i, frame);
        if (p.HasRotationAxis() && !Finite(p.rotationAxis[i]))
            Fault("a rotation axis is not finite", i, frame);
    }
    CheckRenderOutput(system, frame);
}

void Frame(float dt)
{
    g_Clock += double(dt);
    g_Time->ApplyFrameTime(g_Clock);
    ParticleSystem::StartFrameUpdate();
    ParticleSystem::FinishFrameUpdate();
}

// The raw bytes of every particle system a data file stores.
void CollectSystems(const std::string& path, std::vector<std::vector<uint8_t>>& out)
{
    SerializedFile file;
    ResourceImage* images[kResourceImageCount] = {};
    if (!file.OpenFromFile(path.c_str(), images, kSerializedFileDiskBlockSize, 2, 0, 0))
        return;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr)
        return;
    for (const SerializedObjectEntry& entry : file.GetObjectTable())
    {
        if (entry.classID != CLASS_ParticleSystem || entry.isDestroyed)
            continue;
        std::vector<uint8_t> bytes(entry.byteSize);
        if (std::fseek(f, long(entry.byteStart), SEEK_SET) == 0 &&
            std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size())
            out.push_back(std::move(bytes));
    }
    std::fclose(f);
}

std::vector<uint8_t> WithTrailer(const std::vector<uint8_t>& stream, const Trailer& trailer)
{
    std::vector<uint8_t> input(stream);
    const uint8_t* t = reinterpret_cast<const uint8_t*>(&trailer);
    input.insert(input.end(), t, t + sizeof trailer);
    return input;
}
} // namespace

ParticleSystemFuzzStats& GetParticleSystemFuzzStats()
{
    return g_Stats;
}

void SetUpParticleSystemFuzzing()
{
    if (g_Time != nullptr)
        return;
    RegisterCoreClasses();
    RegisterScriptingClasses();
    RegisterGraphicsClasses();
    RegisterShaderClasses();
    RegisterCameraClasses();
    RegisterParticlesClasses();
    InitializeEngine();
    BuildMessageTables();
    g_Time = static_cast<TimeManager*>(CreateObjectOfClass(CLASS_TimeManager, 0, kMemBaseObject, kCreateObjectDefault));
    SetManagerSlot(kTimeManager, g_Time);
    g_Time->SetFixedDeltaTime(0.02f);
}

int FuzzParticleSystemInput(const uint8_t* data, size_t size)
{
    g_Data = data;
    g_Size = size;
    Trailer t = {};
    const size_t streamSize = size >= kTrailerSize ? size - kTrailerSize : 0;
    std::memcpy(&t, data + streamSize, std::min(size, kTrailerSize));

    GameObject* go = CreateGameObjectWithComponents("Effect", "Transform", nullptr);
    ParticleSystem* system =
        static_cast<ParticleSystem*>(CreateObjectOfClass(CLASS_ParticleSystem, 0, kMemBaseObject, kCreateObjectDefault));
    dynamic_array<uint8_t> stream(kMemSerializationTemp);
    stream.assign(data, data + streamSize);
    if (ReadObjectFromMemory(*system, stream, 0))
        ++g_Stats.read;
    else
        ++g_Stats.refused;
    // The stored owner is the file's; this one is the scene's.
    go->AddComponentInternal(system);
    if (t.switches & kSetFileNumbers)
        SetFileNumbers(*system, t);
    system->AwakeAfterLoad(kDidLoadFromDisk);
    if (t.switches & kSetPosition)
    {
        const Vector3f place(t.numbers[kPositionX], t.numbers[kPositionY], t.numbers[kPositionZ]);
        go->QueryComponent<Transform>()->SetWorldPosition(CheckWorldVector(place, "Transform.position", "position"));
    }
    if (t.switches & kSetPlaybackSpeed)
        system->SetPlaybackSpeed(t.numbers[kPlaybackSpeed]);
    system->Play(true);

    const float dt = kFrameDeltas[t.frames & 3u];
    const int frames = 3 + int((t.frames >> 2) % 6u);
    for (int frame = 0; frame < frames; ++frame)
    {
        Frame(dt);
        CheckParticles(*system, frame);
        if (frame == 1 && (t.switches & kStopAndClear))
        {
            system->Stop();
            system->Clear(true);
        }
        if (frame == 2 && (t.switches & kPlayAgain))
            system->Play(true);
    }
    DestroyObjectChecked(go, true);
    return 0;
}

std::vector<std::vector<uint8_t>> MakeParticleSystemSeeds(const std::string& folder, size_t* authored)
{
    std::vector<std::vector<uint8_t>> systems;
    if (DIR* dir = opendir(folder.c_str()))
    {
        std::vector<std::string> names;
        // The serialized files: not the folders, nor the resource images beside them.
        while (dirent* e = readdir(dir))
        {
            const std::string name = e->d_name;
            const bool image = name.size() > 5 && name.compare(name.size() - 5, 5, ".resS") == 0;
            if (e->d_type == DT_REG && !image)
                names.push_back(name);
        }
        closedir(dir);
        std::sort(names.begin(), names.end());
        for (const std::string& name : names)
            CollectSystems(folder + "/" + name, systems);
    }
    if (authored != nullptr)
        *authored = systems.size();

    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    Trailer plain = {};
    plain.numbers[kPlaybackSpeed] = 1.0f;
    plain.numbers[kStartSpeed] = 5.0f;
    plain.numbers[kStartSize] = 1.0f;
    plain.numbers[kStartLifetime] = 5.0f;
    plain.numbers[kEmissionRate] = 10.0f;
    plain.numbers[kCurveKeyValue] = 1.0f;
    plain.numbers[kLengthInSec] = 5.0f;
    plain.numbers[kModuleScalar] = 1.0f;
    plain.frames = 2u | (5u << 2);
    std::vector<std::vector<uint8_t>> seeds;
    for (const std::vector<uint8_t>& system : systems)
    {
        seeds.push_back(WithTrailer(system, Trailer{}));
        // Every module on, ordinary numbers, then the float's ends and NaN in
        // every number (the script's speed and place too).
        Trailer all = plain;
        all.switches = kSetFileNumbers | kSetPlaybackSpeed | kSetPosition | (0x7FFu << kModuleSwitchShift);
        seeds.push_back(WithTrailer(system, all));
        for (float hostile : {nan, inf, -inf, 3e38f, -3e38f, 1e9f})
        {
            Trailer h = all;
            for (float& number : h.numbers)
                number = hostile;
            seeds.push_back(WithTrailer(system, h));
        }
    }
    return seeds;
}
