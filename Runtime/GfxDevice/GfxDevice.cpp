/*
 * Implements the shared half of the graphics device, the state and default bodies that a device
 * builds on, along with process-wide access to the current device. StartGraphicsDevice makes a
 * device through the installed factory and publishes it in a global; the accessors read that
 * global and fall back to a null device when it is empty. The FromSheet methods turn property
 * references into plain numbers and pass them on to the device's plain setters. Skinning runs in
 * rounds of start, queue and finish, which share one file-level job list and group. The rest are
 * stateless helpers for depth formats, channel bindings, built-in shapes and the ordering of state
 * descriptions.
 */
#include "Runtime/GfxDevice/GfxDevice.h"
#include <cctype>
#include <cmath>
#include <cstring>
#include <tuple>
#include "Platform/SystemInfo.h"
#include "Runtime/GfxDevice/GlesExtensions.h"
#include "Runtime/GfxDevice/GpuProgram.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/TextureIdMap.h"
#include "Runtime/Math/ModuleSlots.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Threads/JobScheduler.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Runtime/Utilities/dynamic_array.h"

namespace
{
GfxDevice* g_Device = nullptr;
GfxDevice* g_UnderlyingDevice = nullptr; // a wrapped device; nothing here sets one
GfxDeviceFactory g_Factory = nullptr;
GraphicsReloadFunctions g_Reload;
// fetch_add yields the old value and NewTextureId adds one to it, so a counter starting at 10
// gives 11 as the first ID.
std::atomic<int32_t> g_TextureIdCounter{10};
bool g_CombinerCacheEnabled = false;

// One queued job. The request is the block handed to SkinMeshJob by address; the target is kept so
// that FinishSkinningJobs can unmap its stream, and is null when the caller supplied its own
// destination.
struct SkinningJobEntryData
{
    SkinningRequest request;
    VBO* target;
};
dynamic_array<SkinningJobEntryData>* g_SkinningJobs = nullptr;
// Negative while no group is open. QueueSkinningJob then runs the work at once on the calling
// thread.
JobScheduler::JobGroupID g_SkinningGroup = -1;
// Highest number of entries the current round may queue. It is zero between rounds, so queueing
// before a start or after a finish is refused.
size_t g_SkinningJobLimit = 0;

dynamic_array<SkinningJobEntryData>& SkinningJobs()
{
    if (g_SkinningJobs == nullptr)
        g_SkinningJobs = new dynamic_array<SkinningJobEntryData>(kMemDynamicArray); // lives to the end of the process
    return *g_SkinningJobs;
}
} // namespace

// ---------------------------------------------------------------------------
// Frame statistics

GfxFrameStats::GfxFrameStats()
{
    // Wipes the object bytewise, so the struct must stay plain data: a member with its own
    // constructor or a virtual method would be overwritten here.
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
    const int32_t persistent[8] = {64, 64, 4, 4, 4, 0, 0xC000, 0};
    // These eight values go in after the wipe and sit outside the range ClearCounters resets, so
    // they survive from frame to frame.
    std::memcpy(this->persistent, persistent, sizeof(persistent));
}

// Zeroes the bytes from extraCounters up to, but not including, persistent. Declaration order
// therefore decides what is reset: a field moved out from between those two members is no longer
// cleared.
void GfxFrameStats::ClearCounters()
{
    char* first = reinterpret_cast<char*>(extraCounters);
    char* last = reinterpret_cast<char*>(persistent);
    std::memset(first, 0, size_t(last - first));
}

// Copies the same byte range that ClearCounters resets, then two more fields by name. The
// persistent block of the destination is left as it was.
void GfxFrameStats::CopyDrawStatsFrom(const GfxFrameStats& other)
{
    char* first = reinterpret_cast<char*>(extraCounters);
    const char* source = reinterpret_cast<const char*>(other.extraCounters);
    std::memcpy(first, source, size_t(reinterpret_cast<char*>(persistent) - first));
    frameTime = other.frameTime;
    furtherWord = other.furtherWord;
}

// ---------------------------------------------------------------------------
// Construction

GfxDevice::GfxDevice()
{
    // The texture environments live in raw storage inside the parameter block, so they have to be
    // constructed explicitly; DestroyBase is the counterpart.
    m_BuiltinParams.ConstructTexEnvs();
    ResetBaseState();
}

GfxDevice::~GfxDevice()
{
    DestroyBase();
}

void GfxDevice::ResetBaseState()
{
    m_Stats.ClearCounters();
    m_SavedStats.ClearCounters();
    m_FlipRenderTarget = false;
    m_InsideFrame = false;
    m_BackBufferDepthFormat = 0;
    // Points each bound-slot entry at the device's own slots, so code that follows these pointers
    // has a target even when no program has supplied one.
    for (BuiltinParamSlots*& slots : m_BoundSlots)
        slots = &m_OwnSlots;
    if (m_VBOList == nullptr)
    {
        // The list is circular with a sentinel node. When empty, the sentinel points to itself, so
        // linking and unlinking need no special case for the ends. An existing list is kept, and
        // the buffers registered in it stay registered.
        m_VBOList = new VBOListNode();
        m_VBOList->prev = m_VBOList->next = m_VBOList;
    }
    TextureIdMap::InitGlobal();
}

// Releases what the base owns. The list pointer is cleared afterwards, so a second call skips the
// list; registering or walking buffers after this point would dereference null.
void GfxDevice::DestroyBase()
{
    if (m_VBOList != nullptr)
    {
        // Takes the first node off until the sentinel points to itself again. The loop ends only
        // because Unlink changes the sentinel's next pointer.
        while (m_VBOList->next != m_VBOList)
            m_VBOList->next->Unlink(); // the buffers themselves belong to their meshes
        delete m_VBOList;
        m_VBOList = nullptr;
    }
    FreeStaticBatchBuffer();
    m_BuiltinParams.DestroyTexEnvs();
}

// ---------------------------------------------------------------------------
// Base bodies

void GfxDevice::ApplyBlendStateFromSheet(const BlendStateObject* state, const ShaderScript::FloatOrProperty& alphaRef,
                                         const ShaderScript::PropertySheet* sheet)
{
    ApplyBlendState(state, alphaRef.Resolve(sheet));
}

void GfxDevice::SetModelMatrixWithKind(const Matrix4x4f& matrix, int kind)
{
    // The kind packs two things: the bits under kNormalizeModeMask select the normalize mode, and
    // the kModelMatrixMirrored bit tells that the matrix mirrors. They are split here and passed
    // on separately.
    LoadModelMatrix(matrix);
    SetNormalizeAndMirror(kind & kNormalizeModeMask, (kind & kModelMatrixMirrored) != 0);
}

void GfxDevice::SetObjectScaleParam(float inverseScale)
{
    // The value travels in the w component; x, y and z are zero.
    m_BuiltinParams.ObjectScale() = Vector4f(0, 0, 0, inverseScale);
}

void GfxDevice::SetMaterialColorsFromSheet(const ShaderScript::VectorOrProperty& ambient,
                                           const ShaderScript::VectorOrProperty& diffuse,
                                           const ShaderScript::VectorOrProperty& specular,
                                           const ShaderScript::VectorOrProperty& emission,
                                           const ShaderScript::FloatOrProperty& shininess,
                                           const ShaderScript::PropertySheet* sheet)
{
    // Each reference is resolved against the sheet into a local colour first. The address of its r
    // member is then passed as a float array, which relies on r, g, b and a lying next to each
    // other.
    ColorRGBAf a, d, s, e;
    ambient.Resolve(a, sheet);
    diffuse.Resolve(d, sheet);
    specular.Resolve(s, sheet);
    emission.Resolve(e, sheet);
    SetMaterialColors(&a.r, &d.r, &s.r, &e.r, shininess.Resolve(sheet));
}

void GfxDevice::SetConstantColorFromSheet(const ShaderScript::VectorOrProperty& color,
                                          const ShaderScript::PropertySheet* sheet)
{
    ColorRGBAf c;
    color.Resolve(c, sheet);
    SetConstantColor(&c.r);
}

GpuProgram* GfxDevice::CompileGpuProgram(const char* source, ShaderScript::SubProgram* subProgram,
                                          ShaderErrorList* errors, UsedPropertyList* used)
{
    return MakeGpuProgramFromSource(subProgram, source, errors, used);
}

void GfxDevice::FogOnFromSheet(int mode, const ShaderScript::VectorOrProperty& color,
                               const ShaderScript::FloatOrProperty& start, const ShaderScript::FloatOrProperty& end,
                               const ShaderScript::FloatOrProperty& density, const ShaderScript::PropertySheet* sheet)
{
    GfxFogParams fog;
    fog.mode = mode;
    ColorRGBAf c;
    color.Resolve(c, sheet);
    // Copies as many bytes as fog.color holds, starting at r, so that array must not be larger
    // than ColorRGBAf.
    std::memcpy(fog.color, &c.r, sizeof(fog.color));
    fog.start = start.Resolve(sheet);
    fog.end = end.Resolve(sheet);
    fog.density = density.Resolve(sheet);
    FogOn(fog);
}

// The base body ignores the final flags argument and binds as usual; a device that can use the
// flags has to override this.
void GfxDevice::BindRenderTargetsFlagged(int colorCount, const RenderSurfaceRef* colors, RenderSurfaceRef depth,
                                         int cubeFace, uint32_t)
{
    BindRenderTargets(colorCount, colors, depth, cubeFace);
}

bool GfxDevice::FitsRenderTextureLimits(int width, int height) const
{
    const int limit = GetGfxDeviceCaps().maxRenderTextureSize;
    return width <= limit && height <= limit;
}

// The atomic increment gives two threads asking at once different IDs. Nothing is registered here:
// the tie to a native name is made by RegisterTextureName.
GfxTextureId GfxDevice::NewTextureId()
{
    return g_TextureIdCounter.fetch_add(1, std::memory_order_acq_rel) + 1;
}

void GfxDevice::RegisterTextureName(GfxTextureId texture, uint32_t name)
{
    TextureIdMap::UpdateTexture(texture, name);
}

void GfxDevice::PushTexture3D(GfxTextureId, const void*, int, int, int, int, int, int, int)
{
    ErrorString("3D textures are not supported by OpenGLES!");
}

void GfxDevice::ClearFrameStats()
{
    m_Stats.ClearCounters();
}

void GfxDevice::OpenFrameStats()
{
    m_Stats.timerRunning = true;
    m_Stats.frameStart = SecondsSinceStartup();
}

void GfxDevice::CloseFrameStats()
{
    m_Stats.timerRunning = false;
    // Adds to frameTime instead of replacing it, so several open and close pairs sum up: spans of
    // 0.003 and 0.002 seconds add 0.005. Each close measures from the latest OpenFrameStats.
    m_Stats.frameTime += float(SecondsSinceStartup() - m_Stats.frameStart);
}

// There is a single saved copy, so stashes do not nest: a second stash before UnstashDrawStats
// overwrites the first.
void GfxDevice::StashDrawStats()
{
    m_SavedStats.CopyDrawStatsFrom(m_Stats);
}

void GfxDevice::UnstashDrawStats()
{
    m_Stats.CopyDrawStatsFrom(m_SavedStats);
}

// ---------------------------------------------------------------------------
// The list of buffers

void GfxDevice::RegisterVBO(VBO* vbo)
{
    // Unlinking first lets a buffer be registered again without appearing twice; it just moves to
    // the end. The four assignments then insert it right before the sentinel, and m_VBOList->prev
    // must be changed last because the earlier ones still read the old tail through it.
    vbo->Unlink();
    vbo->prev = m_VBOList->prev;
    vbo->next = m_VBOList;
    m_VBOList->prev->next = vbo;
    m_VBOList->prev = vbo;
}

void GfxDevice::UnregisterVBO(VBO* vbo)
{
    vbo->Unlink();
}

void GfxDevice::DropAllVBOBuffers()
{
    // The next pointer is read after the drop, so DropGpuBuffers must not take the node off the
    // list.
    for (VBOListNode* node = m_VBOList->next; node != m_VBOList; node = node->next)
        static_cast<VBO*>(node)->DropGpuBuffers();
    // The shared dynamic buffer is dropped by its own call, not left to the walk over the list.
    SharedDynamicBuffer().DropGpuBuffers();
}

// Walks the whole list, so the cost grows with the number of buffers; no counter is kept.
int GfxDevice::RegisteredVBOCount() const
{
    int count = 0;
    for (const VBOListNode* node = m_VBOList->next; node != m_VBOList; node = node->next)
        ++count;
    return count;
}

// ---------------------------------------------------------------------------
// Skinning

void GfxDevice::StartSkinningJobs(int jobCount)
{
    JobScheduler* scheduler = GetJobSchedulerInstance();
    g_SkinningGroup = scheduler != nullptr ? scheduler->OpenJobGroup(jobCount) : -1;
    g_SkinningJobLimit = jobCount > 0 ? size_t(jobCount) : 0;
    SkinningJobs().reserve(g_SkinningJobLimit);
}

// Takes a copy of the request and answers for releasing it: at once on failure, otherwise in
// FinishSkinningJobs. With a target, its vertex stream is mapped here and stays mapped until the
// round is finished. False means no job was queued.
bool GfxDevice::QueueSkinningJob(const SkinningRequest& request, VBO* target)
{
    dynamic_array<SkinningJobEntryData>& jobs = SkinningJobs();
    SkinningJobEntryData entry{request, target};
    // Entries are handed to the jobs by address: callers queue at most the
    // count they started with, so the list never moves under a running job.
    if (jobs.size() >= g_SkinningJobLimit)
    {
        ErrorString("More skinning jobs queued than were started");
        entry.request.Release();
        return false;
    }
    if (target != nullptr)
    {
        VertexStreamMapping mapping;
        if (!target->MapVertexStream(mapping, 0))
        {
            entry.request.Release();
            return false;
        }
        // Set before the entry is pushed, since the job gets the address of the copy inside the
        // list and not of this local.
        entry.request.destination = mapping.data;
    }
    jobs.push_back(entry);
    JobScheduler* scheduler = GetJobSchedulerInstance();
    if (g_SkinningGroup < 0 || scheduler == nullptr)
        SkinMeshJob(&jobs.back().request);
    else
        scheduler->AddJob(g_SkinningGroup, &SkinMeshJob, &jobs.back().request, nullptr);
    return true;
}

// Ends the round. The group has to be complete before any stream is unmapped or request released,
// because the jobs work through both. Clearing the list and the limit then refuses further entries
// until the next StartSkinningJobs.
void GfxDevice::FinishSkinningJobs()
{
    if (g_SkinningGroup >= 0 && GetJobSchedulerInstance() != nullptr)
        GetJobSchedulerInstance()->CompleteJobGroup(g_SkinningGroup);
    g_SkinningGroup = -1;
    dynamic_array<SkinningJobEntryData>& jobs = SkinningJobs();
    for (SkinningJobEntryData& entry : jobs)
    {
        if (entry.target != nullptr)
            entry.target->UnmapVertexStream(0);
        entry.request.Release();
    }
    jobs.clear();
    g_SkinningJobLimit = 0;
}

// ---------------------------------------------------------------------------
// Global access and start-up

GfxDevice& CurrentGfxDevice()
{
    if (g_Device == nullptr)
    {
        AssertString("No graphics device");
        return CurrentGfxDeviceOrNull();
    }
    return *g_Device;
}

GfxDevice* CurrentGfxDeviceUnchecked()
{
    return g_Device;
}

// Only stores the pointer: the previous device is not destroyed, so whoever replaces it must deal
// with it. Null is accepted and makes HasGfxDevice false.
void SetCurrentGfxDevice(GfxDevice* device)
{
    g_Device = device;
}

bool HasGfxDevice()
{
    return g_Device != nullptr;
}

GfxDevice& UnderlyingGfxDevice()
{
    return g_UnderlyingDevice != nullptr ? *g_UnderlyingDevice : CurrentGfxDevice();
}

GfxDevice& CurrentGfxDeviceOrNull()
{
    if (g_Device != nullptr)
        return *g_Device;
    // Made on the first call that finds no device, then reused. It is not stored in g_Device, so
    // HasGfxDevice goes on returning false.
    static NullGfxDevice* fallback = new NullGfxDevice(); // lives to the end of the process
    return *fallback;
}

bool TextureCombinerCacheEnabled()
{
    return g_CombinerCacheEnabled;
}

void SetTextureCombinerCacheEnabled(bool enabled)
{
    g_CombinerCacheEnabled = enabled;
}

void SetGfxDeviceFactory(GfxDeviceFactory factory)
{
    g_Factory = factory;
}

namespace
{
GfxDeviceHostFunctions& HostFunctions()
{
    // A local static is built on first use, so a caller running during another file's static
    // initialisation still finds it constructed.
    static GfxDeviceHostFunctions functions;
    return functions;
}
} // namespace

void SetGfxDeviceHostFunctions(const GfxDeviceHostFunctions& functions)
{
    HostFunctions() = functions;
}

const GfxDeviceHostFunctions& GetGfxDeviceHostFunctions()
{
    return HostFunctions();
}

// Returns false without touching the current device when no factory is installed. If the factory
// itself returns null, that null still becomes the current device and the remaining steps run
// before false is returned.
bool StartGraphicsDevice()
{
    PlayerSettings* settings = PlayerSettingsInstanceIfAny();
    if (g_Factory == nullptr)
    {
        ErrorString("No graphics device factory is installed");
        return false;
    }
    GfxDevice* device = g_Factory();
    // Installed before the steps below, so that code they reach through CurrentGfxDevice finds the
    // new device.
    SetCurrentGfxDevice(device);
    ComputeLightPrePassSupport(GetGfxDeviceCaps());
    if (settings != nullptr)
        SetCurrentColorSpace(settings->GraphicsLevelSetting());
    return device != nullptr;
}

// Opens a frame only if none is open, so scopes can nest: an inner one finds the frame running,
// reports itself usable and leaves the closing to the outer one.
GfxFrameScope::GfxFrameScope()
{
    GfxDevice& device = CurrentGfxDevice();
    if (device.IsInsideFrame())
    {
        m_Usable = true;
        return;
    }
    device.StartFrame();
    m_Usable = device.IsDeviceUsable();
    m_Opened = true;
}

GfxFrameScope::~GfxFrameScope()
{
    // The frame is finished even when the device turned out unusable, since StartFrame was called
    // all the same. The device is looked up anew, so it must not be replaced while a scope is
    // open.
    if (m_Opened)
        CurrentGfxDevice().FinishFrame();
}

// ---------------------------------------------------------------------------
// Others

void SetGraphicsReloadFunctions(const GraphicsReloadFunctions& functions)
{
    g_Reload = functions;
}

const GraphicsReloadFunctions& GetGraphicsReloadFunctions()
{
    return g_Reload;
}

// The flags can be combined. The steps run in a fixed order, textures, then shaders, then render
// textures, and one that is not installed does not stop the later ones.
void ReloadGraphicsResources(int flags)
{
    // Each step belongs to a layer that installs it; one not installed yet is
    // said, not skipped silently.
    if (flags & kReloadTextures)
    {
        if (g_Reload.reloadAllTextures != nullptr)
            g_Reload.reloadAllTextures(true, true);
        else
            ErrorString("Reloading textures is not available yet");
    }
    if (flags & kReloadShaders)
    {
        if (g_Reload.reloadAllShaders != nullptr)
            g_Reload.reloadAllShaders();
        else
            ErrorString("Reloading shaders is not available yet");
    }
    if (flags & kReloadRenderTextures)
    {
        if (g_Reload.recreateAllRenderTextures != nullptr)
            g_Reload.recreateAllRenderTextures();
        else
            ErrorString("Recreating render textures is not available yet");
    }
}

// Rounds a bit count up to a format class: 0 or less gives 0, 1 to 16 gives 1, and more gives 2,
// so 24 and 32 bits share a format.
int DepthBitsToDepthFormat(int bits)
{
    if (bits <= 0)
        return 0;
    if (bits <= 16)
        return 1;
    return 2;
}

// ---------------------------------------------------------------------------
// Vertex input channels

namespace
{
const char* const kChannelNames[kVertexChannelCount] = {"VERTEX", "NORMAL", "COLOR", "TEXCOORD", "TEXCOORD1",
                                                        "TANGENT"};
// Indexed by channel in the order of kChannelNames, so both tables must change together. NORMAL,
// channel 1, goes to target 3, and COLOR, channel 2, to target 2.
const int kDefaultTargets[kVertexChannelCount] = {1, 3, 2, 5, 6, 7};
} // namespace

// Matches whole names without regard to case: "texcoord1" gives 4. Null, unknown and overlong
// names give -1.
int VertexInputChannelFromName(const char* name)
{
    if (name == nullptr)
        return -1;
    char upper[16];
    size_t length = std::strlen(name);
    // The buffer must also hold the terminator, so names of 16 characters or more are turned away
    // before the copy.
    if (length >= sizeof(upper))
        return -1;
    // Runs up to and including length, so the terminator is copied too. The cast to unsigned char
    // matters because toupper is undefined for negative values other than EOF.
    for (size_t i = 0; i <= length; ++i)
        upper[i] = char(std::toupper((unsigned char)name[i]));
    for (int c = 0; c < kVertexChannelCount; ++c)
        if (std::strcmp(upper, kChannelNames[c]) == 0)
            return c;
    return -1;
}

int ChannelBindings::DefaultTarget(int channel)
{
    return channel >= 0 && channel < kVertexChannelCount ? kDefaultTargets[channel] : -1;
}

void ChannelBindings::Reset()
{
    targetMask = 0;
    sourceMask = 0;
    std::memset(channels, kUnbound, sizeof(channels));
    isDefault = 1;
}

// Neither index is checked: target must lie within channels, and both must be valid shift counts.
// The default flag can only be lowered here: Bind(3, 5) keeps it, while Bind(3, 6) clears it
// because channel 3 belongs on target 5.
void ChannelBindings::Bind(int source, int target)
{
    channels[target] = uint8_t(source);
    targetMask |= 1u << target;
    sourceMask |= 1u << source;
    if (isDefault && DefaultTarget(source) != target)
        isDefault = 0;
}

void ChannelBindings::Unbind(int target)
{
    targetMask &= ~(1u << target);
    channels[target] = kUnbound;
    // Removing a binding may take away the only one that deviated, which the remaining flag cannot
    // tell, so the flag is worked out again from all targets.
    RecheckDefault();
}

void ChannelBindings::RecheckDefault()
{
    // Starts from true and looks for a deviation. Unbound targets do not count, so a set with no
    // bindings, or with only some of the default ones, is still default.
    isDefault = 1;
    for (int t = 0; t < kTargetSlotCount; ++t)
        if (channels[t] != kUnbound && DefaultTarget(channels[t]) != t)
            isDefault = 0;
}

// ---------------------------------------------------------------------------
// Built-in shapes

namespace
{
// Rounds to three decimals, with halves going away from zero: 0.79465 becomes 0.795.
float Round3(double v)
{
    return float(std::round(v * 1000.0) / 1000.0);
}

struct ShapeVertex
{
    float x, y, z;
};

// Unit-circumradius dodecahedron with a face on top: four rings of five.
void DodecahedronVertices(ShapeVertex out[20])
{
    const double kPi = 3.14159265358979323846;
    const double zTop = 0.7946544722917661, zMid = 0.18759247408507989;
    // Each row holds height, radius and starting angle in degrees. The radius is the square root
    // of 1 - z², which puts the vertices on the unit sphere; the lower two rings are turned by 36
    // degrees, half of the 72-degree step.
    const double rings[4][3] = {{zTop, std::sqrt(1 - zTop * zTop), 0.0},
                                {zMid, std::sqrt(1 - zMid * zMid), 0.0},
                                {-zMid, std::sqrt(1 - zMid * zMid), 36.0},
                                {-zTop, std::sqrt(1 - zTop * zTop), 36.0}};
    for (int ring = 0; ring < 4; ++ring)
        for (int k = 0; k < 5; ++k)
        {
            const double azimuth = (rings[ring][2] + 72.0 * k) * kPi / 180.0;
            // Ring r fills entries 5r to 5r + 4, which DodecahedronFaces relies on. Ring 0 with k
            // = 1 lies at 72 degrees and gives about (0.188, 0.577, 0.795) in entry 1.
            out[ring * 5 + k] = ShapeVertex{Round3(rings[ring][1] * std::cos(azimuth)),
                                            Round3(rings[ring][1] * std::sin(azimuth)), Round3(rings[ring][0])};
        }
}

void DodecahedronFaces(const ShapeVertex v[20], int faces[12][5])
{
    // The helpers map a position on one of the four rings, top to bottom, to a vertex index. The
    // modulo closes the ring, so B(5) is B(0), vertex 5.
    auto A = [](int k) { return (k % 5); };
    auto B = [](int k) { return 5 + (k % 5); };
    auto C = [](int k) { return 10 + (k % 5); };
    auto D = [](int k) { return 15 + (k % 5); };
    int f = 0;
    for (int k = 0; k < 5; ++k)
        faces[f][k] = A(k);
    ++f;
    for (int k = 0; k < 5; ++k)
        faces[f][k] = D(k);
    ++f;
    for (int k = 0; k < 5; ++k, ++f)
    {
        // An upper side face takes a top edge, the two vertices below it and the one C vertex
        // between them: C(k) at 36 + 72k degrees lies midway between B(k) and B(k + 1). The lower
        // faces mirror this with B(k + 1) between C(k) and C(k + 1).
        const int up[5] = {A(k), B(k), C(k), B(k + 1), A(k + 1)};
        std::memcpy(faces[f], up, sizeof(up));
    }
    for (int k = 0; k < 5; ++k, ++f)
    {
        const int down[5] = {D(k), D(k + 1), C(k + 1), B(k + 1), C(k)};
        std::memcpy(faces[f], down, sizeof(down));
    }
    // Wind every face counter-clockwise seen from outside.
    for (int i = 0; i < 12; ++i)
    {
        const ShapeVertex& p0 = v[faces[i][0]];
        const ShapeVertex& p1 = v[faces[i][1]];
        const ShapeVertex& p2 = v[faces[i][2]];
        const float ax = p1.x - p0.x, ay = p1.y - p0.y, az = p1.z - p0.z;
        const float bx = p2.x - p0.x, by = p2.y - p0.y, bz = p2.z - p0.z;
        const float nx = ay * bz - az * by, ny = az * bx - ax * bz, nz = ax * by - ay * bx;
        // The solid is centred on the origin, so an outward normal has a positive dot product with
        // any vertex of its face. The bottom face, listed counter-clockwise as seen from above,
        // gives a negative one and is reversed.
        if (nx * p0.x + ny * p0.y + nz * p0.z < 0)
        {
            // Swapping 1 with 4 and 2 with 3 reverses the pentagon's direction while vertex 0
            // stays first.
            std::swap(faces[i][1], faces[i][4]);
            std::swap(faces[i][2], faces[i][3]);
        }
    }
}
} // namespace

void DrawBuiltinShapeImmediate(GfxDevice& device, float x, float y, float z, float size, int shape)
{
    if (shape == kShapeCube)
    {
        // Per face: the outward axis and two in-plane axes (u × v = outward).
        const float faces[6][3][3] = {
            {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}},  {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}}, {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}},
            {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}},  {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
        const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
        device.PutImmediateNormal(0, 0, 0);
        device.OpenImmediateBatch(kImmediateQuads);
        for (const auto& face : faces)
            for (const auto& corner : corners)
            {
                float p[3];
                // Centre of the face plus or minus its two axes. The first face with corner (-1,
                // -1) gives (1, -1, -1), so size is half the edge length, not the whole.
                for (int a = 0; a < 3; ++a)
                    p[a] = face[0][a] + corner[0] * face[1][a] + corner[1] * face[2][a];
                device.PutImmediateVertex(x + p[0] * size, y + p[1] * size, z + p[2] * size);
            }
        device.CloseImmediateBatch();
        return;
    }
    if (shape == kShapeDodecahedron)
    {
        ShapeVertex v[20];
        DodecahedronVertices(v);
        int faces[12][5];
        DodecahedronFaces(v, faces);
        // The factor is close to 1 / 0.79465, the inverse of the top face's height, so the faces
        // end up about size away from the centre, just as the cube's do.
        const float scale = size * 1.2584079504f;
        device.PutImmediateNormal(0, 0, 0);
        device.OpenImmediateBatch(kImmediateTriangles);
        for (const auto& face : faces)
            for (int t = 1; t <= 3; ++t)
                for (int corner : {face[0], face[t], face[t + 1]})
                    device.PutImmediateVertex(x + v[corner].x * scale, y + v[corner].y * scale,
                                              z + v[corner].z * scale);
        device.CloseImmediateBatch();
        return;
    }
    ErrorString("Unknown ImmediateShape");
}

// ---------------------------------------------------------------------------
// Description orders (the devices' state-object maps)

bool GfxDescLess::operator()(const GfxBlendDesc& a, const GfxBlendDesc& b) const
{
    // Compares field by field, the first difference deciding. Two descriptions of which neither is
    // less count as the same map key, so a field added to the struct must be added to both lists,
    // or differing states would share one entry.
    return std::tie(a.srcBlend, a.dstBlend, a.srcBlendAlpha, a.dstBlendAlpha, a.blendOp, a.blendOpAlpha,
                    a.renderTargetWriteMask, a.alphaTest, a.reserved) <
           std::tie(b.srcBlend, b.dstBlend, b.srcBlendAlpha, b.dstBlendAlpha, b.blendOp, b.blendOpAlpha,
                    b.renderTargetWriteMask, b.alphaTest, b.reserved);
}

bool GfxDescLess::operator()(const GfxDepthDesc& a, const GfxDepthDesc& b) const
{
    return std::tie(a.depthWrite, a.depthFunc) < std::tie(b.depthWrite, b.depthFunc);
}

bool GfxDescLess::operator()(const GfxStencilDesc& a, const GfxStencilDesc& b) const
{
    // Front and back face settings are both part of the key, so descriptions that differ only in a
    // back-face operation stay apart.
    return std::tie(a.stencilEnable, a.readMask, a.writeMask, a.stencilFuncFront, a.stencilPassOpFront,
                    a.stencilFailOpFront, a.stencilZFailOpFront, a.stencilFuncBack, a.stencilPassOpBack,
                    a.stencilFailOpBack, a.stencilZFailOpBack) <
           std::tie(b.stencilEnable, b.readMask, b.writeMask, b.stencilFuncFront, b.stencilPassOpFront,
                    b.stencilFailOpFront, b.stencilZFailOpFront, b.stencilFuncBack, b.stencilPassOpBack,
                    b.stencilFailOpBack, b.stencilZFailOpBack);
}

bool GfxDescLess::operator()(const GfxRasterDesc& a, const GfxRasterDesc& b) const
{
    return std::tie(a.cullMode, a.depthBias, a.slopeScaledDepthBias) <
           std::tie(b.cullMode, b.depthBias, b.slopeScaledDepthBias);
}
