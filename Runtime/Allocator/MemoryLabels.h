#pragma once
// Memory labels: every allocation names what kind of memory it is. Labels
// 0..87 are the named kinds, 88 separates them from their temporary twins
// (89 + k is the "Temp" twin of label k).

#define RAROD_MEMORY_LABELS(X)                                                                                         \
    X(Default) X(Permanent) X(NewDelete) X(MallocFree) X(Thread) X(PVS) X(Manager) X(DynamicGeometry) X(VertexData)  \
    X(ImmediateGeometry) X(Geometry) X(BatchedGeometry) X(Particles) X(Texture) X(Shader) X(TextureCache)            \
    X(GfxDevice) X(GfxThread) X(Animation) X(Audio) X(AudioData) X(AudioProcessing) X(FMOD) X(Font) X(Physics)       \
    X(Serialization) X(IO) X(IO2) X(ThreadStack) X(TextAsset) X(GarbageCollector) X(GLib) X(GLibImage) X(Mono)       \
    X(MonoCode) X(BaseObject) X(Resource) X(Renderer) X(Transform) X(File) X(TempOverflow) X(Network) X(WebCam)      \
    X(Profiler) X(MemoryProfiler) X(MemoryProfilerString) X(Skinning) X(Terrain) X(Shadow) X(STL) X(String)          \
    X(StaticString) X(DynamicArray) X(UTF16String) X(Utility) X(Curl) X(PoolAlloc) X(Navigation)                     \
    X(AssetServerCache) X(TypeTree) X(ScriptManager) X(Substance) X(Sprites) X(EditorGui) X(EditorUtility)           \
    X(VersionControl) X(UndoBuffer) X(AssetDatabase) X(PreviewImage) X(FBXImporter) X(WiiDefault1) X(WiiDefault2)    \
    X(WiiRVLAux1) X(WiiRVLAux2) X(WiiRenderTexture) X(WiiStrapReminder) X(WiiHBM) X(WiiMovie) X(WiiInput)            \
    X(WiiNand) X(WiiVI) X(WiiSkinning) X(WiiPThreads) X(PS3VideoMemory) X(PS3RingBuffers) X(PS3RSXBuffers)           \
    X(PS3DelayedRelease) X(WinRTTLS)

// Label identifiers as compile-time constants (kMem<Name>Id, kMem<Name>TempId).
enum MemLabelIdentifier : int
{
#define RAROD_LABEL_ID(name) kMem##name##Id,
    RAROD_MEMORY_LABELS(RAROD_LABEL_ID)
#undef RAROD_LABEL_ID
    kMemLabelSeperatorId, // 88
#define RAROD_LABEL_TEMP_ID(name) kMem##name##TempId,
    RAROD_MEMORY_LABELS(RAROD_LABEL_TEMP_ID)
#undef RAROD_LABEL_TEMP_ID
    kMemLabelCount // 177
};

static_assert(kMemLabelSeperatorId == 88, "label table out of order");
static_assert(kMemLabelCount == 177, "label table out of order");

typedef int MemLabelId;

// The label variables (kMem<Name>, kMem<Name>Temp) that callers pass. They are
// filled by InitMemoryLabelIdTables before the first allocation, so static
// initialisers of other units may read them.
#define RAROD_LABEL_VAR(name) extern MemLabelId kMem##name; extern MemLabelId kMem##name##Temp;
RAROD_MEMORY_LABELS(RAROD_LABEL_VAR)
#undef RAROD_LABEL_VAR

void InitMemoryLabelIdTables();

// The printable name of a label ("Custom" above the table).
const char* GetMemoryLabelName(MemLabelId label);
