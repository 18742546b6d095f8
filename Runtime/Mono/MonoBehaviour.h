#pragma once
// The component that carries a user script: binds a script asset to a managed
// object of its class and turns the engine's life cycle, updates, hooks and
// messages into calls of the script's methods, and runs its coroutines.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/IMGUI/GUICallee.h"
#include "Runtime/Mono/Coroutine.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Scripting/ScriptingTypes.h"

struct MonoScriptCache;
struct BehaviourGUIState;
class MonoBehaviour;
class RenderTexture;
namespace SoundKit { class Dsp; }

// A behaviour's scripted audio filter: made by the audio library, which
// installs the factory when its classes are registered; owned and deleted
// by the behaviour.
class MonoAudioFilter
{
public:
    virtual ~MonoAudioFilter() = default;
    virtual SoundKit::Dsp* GetOrCreateDSP() = 0;
    virtual SoundKit::Dsp* GetDSP() const = 0;
    // Sets an existing DSP's bypass.
    virtual void SetBypass(bool bypass) = 0;
};
typedef MonoAudioFilter* (*MonoAudioFilterFactory)(MonoBehaviour& owner);
void SetAudioFilterFactory(MonoAudioFilterFactory factory);

// What a behaviour's OnGUI needs of the native GUI, which sits above this
// library: filled while the GUI manager exists; without it behaviours join
// no GUI list and RunOnGUI does nothing.
struct MonoBehaviourGUIHooks
{
    void (*addGUIBehaviour)(GUICalleeNode& node) = nullptr;
    // A callee that is being destroyed: the running pass forgets it.
    void (*forgetGUICallee)(void* target) = nullptr;
    // Clip stack begin and the GUI state's begin around one OnGUI call.
    void (*beginOnGUI)(BehaviourGUIState& state) = nullptr;
    void (*endOnGUI)(bool afterException) = nullptr;
    bool (*currentEventConsumed)() = nullptr;
};
void SetMonoBehaviourGUIHooks(const MonoBehaviourGUIHooks* hooks);

// How a behaviour with "OnRenderImage" joins and leaves the image effects of
// the camera on its game object: the camera library, which sits above this
// one, fills it when its classes are declared (null: no image effects).
typedef void (*MonoRenderImageCall)(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);
struct MonoImageEffectHooks
{
    void (*addImageEffect)(Component& camera, Behaviour& behaviour, MonoRenderImageCall call, bool transformsToLDR,
                           bool opaque) = nullptr;
    void (*removeImageEffect)(Component& camera, Behaviour& behaviour, MonoRenderImageCall call) = nullptr;
};
void SetMonoImageEffectHooks(const MonoImageEffectHooks* hooks);

class MonoBehaviour : public Behaviour
{
    RAROD_DECLARE_CLASS(MonoBehaviour, Behaviour)
    RAROD_DECLARE_OBJECT_SERIALIZE()
public:
    // The stream and remap bodies: header, then the script fields of the
    // managed instance. The header read hands back the script it read.
    void TransferWriteBody(StreamWriteTransfer& transfer);
    void TransferReadBody(StreamReadTransfer& transfer);
    void TransferRemapBody(ReferenceRemapTransfer& transfer);
    void TransferHeaderWrite(StreamWriteTransfer& transfer);
    PPtr<MonoScript> TransferHeaderRead(StreamReadTransfer& transfer);

    MonoBehaviour(MemLabelId label, ObjectCreationMode mode);
    ~MonoBehaviour() override;

    void AwakeAfterLoad(AwakeFromLoadMode mode) override;
    const char* GetName() const override;
    void SetName(const char* name) override;
    bool HasPerInstanceTypeTree() const override { return true; }
    uint32_t GetSupportedMessages() override;
    void WillBeDestroyed() override;
    void HandleDeactivation(DeactivateOperation operation) override;

    void Update() override { InvokeUpdateEntry(0); }
    void FixedUpdate() override { InvokeUpdateEntry(2); }
    void LateUpdate() override { InvokeUpdateEntry(1); }
    void AddToManager() override { RegisterWithManagers(); }
    void RemoveFromManager() override { UnregisterFromManagers(); }
    // Enabled and active: the managers' nodes, Awake, OnEnable, the image
    // effect and the audio filter; the reverse when disabled or inactive.
    void RegisterWithManagers();
    void UnregisterFromManagers();

    // The script.
    void SetScript(PPtr<MonoScript> script, MonoObject* existing = nullptr);
    PPtr<MonoScript> GetScript() const { return m_Script; }
    ScriptingClassPtr ScriptClass() const;
    EngineString ScriptClassName() const;
    EngineString ScriptFullClassName() const;
    int ScriptKind() const;
    MonoObject* GetInstance() const { return static_cast<MonoObject*>(GetManagedObject()); }
    ScriptingMethodRecord* Method(int entry) const;
    ScriptingMethodRecord* MethodByName(const char* name) const;
    bool IsAwakeCalled() const { return m_AwakeCalled != 0; }
    bool IsStarted() const { return m_DidStart != 0; }
    bool IsBeingDestroyed() const { return m_IsDestroying != 0; }

    // Calls.
    bool InvokeChecked(ScriptingMethodRecord* method);
    bool CallParameterlessMethodByName(const char* name);
    MonoObject* InvokeMethodWithArgument(ScriptingMethodRecord* method, MonoObject* argument,
                                         MonoException** exception);
    NativeCoroutine* CallMethodOrStartCoroutine(ScriptingMethodRecord* method, MonoObject* argument);
    void InvokeUpdateEntry(int entry);
    void CallOnRenderObject();
    void Reset();
    bool CallDisableBeforeUnload();
    // One OnGUI call for the current GUI event; true when the event was used.
    bool RunOnGUI(int layoutMode, int skinMode);
    BehaviourGUIState& GetOrCreateGUIState();
    bool UsesGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    // The filter's DSP, the filter made first when the script has
    // "OnAudioFilterRead" and the game object is active; null otherwise.
    SoundKit::Dsp* GetOrCreateAudioFilterDSP();
    SoundKit::Dsp* GetAudioFilterDSP() const;
    MonoAudioFilter* GetAudioCustomFilter() const { return m_AudioCustomFilter; }

    // Coroutines.
    NativeCoroutine* MakeCoroutine(MonoObject* enumerator, ScriptingMethodRecord* method);
    NativeCoroutine* BeginCoroutineIfEnumerator(ScriptingMethodRecord* method, MonoObject* result);
    MonoObject* BeginCoroutineFromEnumerator(MonoObject* enumerator);
    MonoObject* BeginCoroutineByName(const char* name, MonoObject* argument);
    NativeCoroutine* RunCoroutineByName(const char* name, MonoObject* argument);
    void CancelAllCoroutines();
    // Drops the managed instance and the method cache (the reload does this).
    void ReleaseScriptObject();
    List<NativeCoroutine>& GetActiveCoroutines() { return m_ActiveCoroutines; }

    static void RunDelayedStart(Object* object, void* userData);
    // The image effect's call: "OnRenderImage" with the textures' managed
    // objects (null for the back buffer), the start step run first.
    static void RenderImageFilter(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);
    static void ReceiveEngineMessage(Object* receiver, int messageIndex, MessageData& data);
    static bool CanHandleEngineMessage(Object* receiver, int messageIndex, MessageData& data);

private:
    void EnsureStarted();
    void CallAwake();
    void RebuildScriptObject(MonoObject* existing);
    bool IsGameObjectActive() const;
    void SetAudioFilterBypass(bool bypass);
    Component* ImageEffectCamera();

    PPtr<MonoScript> m_Script;
    EngineString m_Name;
    MonoScriptCache* m_ScriptCache;
    ScriptingMethodRecord** m_Methods;
    List<NativeCoroutine> m_ActiveCoroutines;
    MonoAudioFilter* m_AudioCustomFilter;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    GUICallee m_GUICallee;
    GUICalleeNode m_GUINode;
    BehaviourGUIState* m_GUIState;
    BehaviourListNode m_RenderObjectNode;
    uint8_t m_AwakeCalled;
    uint8_t m_DidStart;
    uint8_t m_UseGUILayout;
    uint8_t m_IsDestroying;
};

// True while the managed object still points at its engine object.
bool IsManagedInstanceAlive(MonoObject* instance);
Object* CheckedObjectCast(Object* object);
MonoString* CreateManagedString(const char* utf8);

void RegisterMonoBehaviourClass();
// Where behaviours whose script has "OnRenderObject" link themselves when
// added to their managers: the camera manager's receiver list, installed
// while the camera manager exists (null: none).
void SetRenderObjectReceiverList(List<Behaviour>* list);
// What builds the managed parameter of the collision messages from their
// record; without one the scripts get null.
void SetManagedCollisionFactory(MonoObject* (*factory)(void* record));
