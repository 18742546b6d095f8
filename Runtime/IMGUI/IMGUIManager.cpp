/*
 * Drives the OnGUI calls of the script behaviours. Input events wait in a queue and go through
 * DispatchEvent one at a time, while a repaint is built from the last event and goes there
 * directly. Each pass borrows the saved focus, runs a layout pass to learn the callees' depths,
 * then gives them the real event: front to back for input, back to front for the repaint. Create
 * installs the hooks through which behaviours register, bracket their calls and get forgotten, so
 * it has to run before them.
 */
#include "Runtime/IMGUI/IMGUIManager.h"
#include <list>
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/GUIWindows.h"
#include "Runtime/IMGUI/SafeListIterator.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/UserAuthorizationManager.h"
#include "Runtime/Mono/MonoBehaviour.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Utilities/MemoryPool.h"
#include "Runtime/Utilities/SystemClock.h"

namespace
{
IMGUIManager* g_Manager = nullptr;

// The depth list's nodes come from one shared pool of node-sized blocks.
MemoryPool* g_DepthNodePool = nullptr;
const int kDepthNodeBubbleSize = 32 * 1024;

// Feeds the list's single nodes from the shared pool and other counts from the heap. The first
// single allocation creates the pool and fixes its block size at that T, so deallocate must see
// the same n to return memory to the right place.
template <class T>
struct DepthNodeAllocator
{
    typedef T value_type;
    DepthNodeAllocator() = default;
    template <class U>
    DepthNodeAllocator(const DepthNodeAllocator<U>&)
    {
    }
    T* allocate(size_t n)
    {
        if (n != 1)
            return static_cast<T*>(RAROD_MALLOC(kMemPoolAlloc, n * sizeof(T)));
        if (g_DepthNodePool == nullptr)
        {
            g_DepthNodePool = RAROD_NEW(MemoryPool, kMemPoolAlloc, false, "mempoolalloc", int(sizeof(T)),
                                        kDepthNodeBubbleSize, kMemPoolAlloc);
            MemoryPool::RegisterPool(g_DepthNodePool);
        }
        return static_cast<T*>(g_DepthNodePool->Allocate(sizeof(T)));
    }
    void deallocate(T* p, size_t n)
    {
        if (n != 1)
            RAROD_FREE(kMemPoolAlloc, p);
        else if (g_DepthNodePool != nullptr)
            g_DepthNodePool->Deallocate(p);
    }
    template <class U>
    bool operator==(const DepthNodeAllocator<U>&) const
    {
        // All instances share the one pool, so nodes allocated through one may be freed through
        // another.
        return true;
    }
    template <class U>
    bool operator!=(const DepthNodeAllocator<U>&) const
    {
        return false;
    }
};

// The target has to be stored as a MonoBehaviour pointer, as MakeBehaviourEntry does: a
// static_cast from void* adjusts nothing, so the address of another base would give a wrong
// object.
bool InvokeBehaviour(void* target, int layoutMode, int skinMode)
{
    return static_cast<MonoBehaviour*>(target)->RunOnGUI(layoutMode, skinMode);
}

BehaviourGUIState& BehaviourState(void* target)
{
    return static_cast<MonoBehaviour*>(target)->GetOrCreateGUIState();
}

void AddGUIBehaviourHook(GUICalleeNode& node)
{
    if (IMGUIManager* manager = IMGUIManager::Instance())
        manager->AddGUIBehaviour(node);
}

void ForgetCalleeHook(void* target)
{
    if (IMGUIManager* manager = IMGUIManager::Instance())
        manager->ForgetCallee(target);
}

void BeginOnGUIHook(BehaviourGUIState& ids)
{
    IMGUIState& state = *IMGUIState::Get();
    state.clipStack.BeginOnGUI(*state.currentEvent);
    state.BeginBehaviour(ids);
}

// The normal end undoes BeginOnGUIHook in reverse order. After an exception the clip stack is
// unwound first, through its own call.
void EndOnGUIHook(bool afterException)
{
    IMGUIState& state = *IMGUIState::Get();
    if (afterException)
    {
        state.clipStack.EndOnGUIAfterException();
        state.EndBehaviour();
        return;
    }
    state.EndBehaviour();
    state.clipStack.EndOnGUI(*state.currentEvent);
}

bool CurrentEventConsumedHook()
{
    return IMGUIState::Get()->currentEvent->type == kNativeEventUsed;
}

const MonoBehaviourGUIHooks kBehaviourHooks = {&AddGUIBehaviourHook, &ForgetCalleeHook, &BeginOnGUIHook,
                                               &EndOnGUIHook, &CurrentEventConsumedHook};

float RealSecondsNow()
{
    TimeManager* time = TimeManagerInstanceIfAny();
    return float(time != nullptr ? time->RealSecondsSinceStart() : SecondsSinceStartup());
}
} // namespace

// Defined here so that the header needs neither the list nor its allocator; the manager holds it
// by pointer for that reason.
struct IMGUIManager::DepthList : std::list<GUIDepthEntry, DepthNodeAllocator<GUIDepthEntry>>
{
};

void GUIFocusState::Free()
{
    if (windows != nullptr)
        RAROD_DELETE(windows, kMemUtility);
    if (namedControls != nullptr)
        RAROD_DELETE(namedControls, kMemUtility);
    // Cleared so that a second Free finds nothing to delete.
    windows = nullptr;
    namedControls = nullptr;
}

IMGUIManager& IMGUIManager::Create()
{
    if (g_Manager == nullptr)
    {
        // Destroy has to match this split of allocation and construction: an explicit destructor
        // call, then RAROD_FREE with the same label.
        g_Manager = new (RAROD_MALLOC(kMemUtility, sizeof(IMGUIManager))) IMGUIManager();
        g_Manager->m_DepthList = RAROD_NEW(DepthList, kMemUtility);
        IMGUIState::Create();
        GUIStyle::SetDefaultFont(nullptr);
        SetMonoBehaviourGUIHooks(&kBehaviourHooks);
    }
    return *g_Manager;
}

void IMGUIManager::Destroy()
{
    if (g_Manager == nullptr)
        return;
    // The hooks go first, so behaviours stop calling in. g_Manager is cleared before the
    // destructor runs, so Instance returns null during the teardown. Between passes the windows
    // and named controls belong to m_SavedFocus, which is why the destructor frees them and not
    // the state.
    SetMonoBehaviourGUIHooks(nullptr);
    IMGUIState::Destroy();
    IMGUIManager* manager = g_Manager;
    g_Manager = nullptr;
    manager->~IMGUIManager();
    RAROD_FREE(kMemUtility, manager);
}

IMGUIManager::~IMGUIManager()
{
    m_SavedFocus.Free();
    RAROD_DELETE(m_DepthList, kMemUtility);
    m_EventQueue.clear();
    m_GUIBehaviours.clear();
}

IMGUIManager* IMGUIManager::Instance()
{
    return g_Manager;
}

GUICallbackEntry IMGUIManager::MakeBehaviourEntry(MonoBehaviour& behaviour)
{
    GUICallbackEntry entry;
    entry.target = &behaviour;
    entry.invoke = &InvokeBehaviour;
    entry.getGUIState = &BehaviourState;
    return entry;
}

void IMGUIManager::AddGUIBehaviour(GUICalleeNode& node)
{
    m_GUIBehaviours.push_back(node);
}

// A mouse move only replaces m_LastEvent, which gives the next repaint its mouse position; it is
// not queued. Ignored events leave no trace. Only presses, releases and key presses count as input
// time, so drags and scrolling do not.
void IMGUIManager::QueueEvent(const NativeEvent& event)
{
    if (event.type == kNativeEventMouseMove)
    {
        m_LastEvent = event;
        return;
    }
    if (event.type == kNativeEventIgnore)
        return;
    if (event.type == kNativeEventMouseDown || event.type == kNativeEventMouseUp ||
        event.type == kNativeEventKeyPress)
        m_LastInputTime = RealSecondsNow();
    m_LastEvent = event;
    m_EventQueue.push_back(event);
}

void IMGUIManager::DispatchQueuedEvents()
{
    while (!m_EventQueue.empty())
    {
        DispatchEvent(m_EventQueue.front(), true);
        // Popped only after the dispatch, because the pass is handed a reference to the front
        // element. Adding to the back of a deque keeps that reference valid, and an event queued
        // meanwhile is handled by this same loop.
        m_EventQueue.pop_front();
    }
}

void IMGUIManager::Repaint()
{
    if (InputManager* input = InputManagerInstance())
        input->SetTextFieldInput(false);
    NativeEvent repaint(m_LastEvent);
    repaint.type = kNativeEventRepaintPass;
    DispatchEvent(repaint, false);
}

// Entries are blanked and not erased, because the loops of DispatchEvent may be holding an index
// or iterator into these containers. They test for a null target before each call.
void IMGUIManager::ForgetCallee(void* target)
{
    if (target == nullptr)
        return;
    if (m_Callees != nullptr)
        for (GUICallbackEntry& entry : *m_Callees)
            if (entry.target == target)
                entry.target = nullptr;
    for (GUIDepthEntry& entry : *m_DepthList)
        if (entry.entry.target == target)
            entry.entry.target = nullptr;
}

// Hands ownership of the windows and named controls to the state for one pass. The saved pointers
// are nulled so that there is a single owner; MoveFocusOut is the exact reverse and has to follow
// on every path.
void IMGUIManager::MoveFocusInto(IMGUIState& state)
{
    state.keyboardControl = m_SavedFocus.keyboardControl;
    state.hasKeyboardFocus = m_SavedFocus.hasKeyboardFocus;
    state.windows = m_SavedFocus.windows;
    state.namedControls = m_SavedFocus.namedControls;
    m_SavedFocus.windows = nullptr;
    m_SavedFocus.namedControls = nullptr;
}

void IMGUIManager::MoveFocusOut(IMGUIState& state)
{
    m_SavedFocus.keyboardControl = state.keyboardControl;
    m_SavedFocus.hasKeyboardFocus = state.hasKeyboardFocus != 0;
    m_SavedFocus.windows = state.windows;
    m_SavedFocus.namedControls = state.namedControls;
    state.windows = nullptr;
    state.namedControls = nullptr;
}

// Runs one event through the callees. Those without layout are called at once with the real event;
// the others first get a layout pass, are sorted by the depth they set, and then get the real
// event. The work is done on the state's copy, so the caller's event is not marked as used.
void IMGUIManager::DispatchEvent(NativeEvent& event, bool)
{
    IMGUIState* statePointer = IMGUIState::Get();
    if (statePointer == nullptr)
        return;
    IMGUIState& state = *statePointer;
    state.SetMasterEvent(event);
    MoveFocusInto(state);

    MonoBehaviour* dialog = dynamic_cast<MonoBehaviour*>(UserAuthorizationManagerInstance().ShowDialog());
    if (m_GUIBehaviours.empty() && dialog == nullptr)
    {
        m_MouseUsed = false;
        // Needed on this early way out too: the next MoveFocusInto would otherwise overwrite the
        // state's pointers with null and lose the windows.
        MoveFocusOut(state);
        return;
    }

    NativeEvent& current = *state.currentEvent;
    const int32_t savedType = current.type;
    int tabDirection = 0;
    // Bit 0 of the modifiers turns the direction round: character 9 alone gives 1, with the bit
    // set -1. It is read now because the layout pass and the callees change the event.
    if (savedType == kNativeEventKeyPress && (current.character == 9 || current.character == 25))
        tabDirection = (current.modifiers & 1) != 0 ? -1 : 1;

    dynamic_array<GUICallbackEntry> callees(kMemDynamicArray);
    callees.reserve(m_GUIBehaviours.size_slow());
    dynamic_array<GUICallbackEntry>* outerCallees = m_Callees;
    m_Callees = &callees;
    bool used = false;
    // While a dialog shows it is the only callee, so the other behaviours get neither events nor
    // repaints.
    if (dialog != nullptr)
        callees.push_back(MakeBehaviourEntry(*dialog));
    else
    {
        SafeListIterator<GUICallee> walk(m_GUIBehaviours);
        while (GUICalleeNode* node = walk.Next())
        {
            const GUICallee& callee = *node->GetOwner();
            // Copied by value, since the call below can run script that destroys the callee.
            const GUICallbackEntry entry = callee.entry;
            if (callee.usesGUILayout != nullptr && callee.usesGUILayout(entry.target))
                callees.push_back(entry);
            else if (!used)
                used = entry.invoke(entry.target, 0, 0);
        }
    }

    // Read once, so a modal window that comes or goes during the layout does not change the route
    // halfway through the pass.
    const bool noModal = !GUIWindows::HasModalWindow(state);
    DepthList& depthList = *m_DepthList;
    depthList.clear();

    if (!callees.empty())
    {
        current.type = kNativeEventLayoutPass;
        GUIWindows::BeginWindows(state, true, noModal);
        for (size_t i = 0; i < callees.size(); ++i)
        {
            const GUICallbackEntry entry = callees[i];
            if (entry.target == nullptr)
                continue;
            entry.invoke(entry.target, 1, 0);
            // A callee that destroyed itself in its own layout call is forgotten.
            if (callees[i].target != nullptr)
                depthList.push_back(GUIDepthEntry{entry, state.depth});
        }
        state.clipStack.BeginOnGUI(current);
        GUIWindows::EndWindows(state, noModal);
        state.clipStack.EndOnGUI(current);
        // The list sort is stable, so callees of equal depth keep their calling order.
        // BeginBehaviour sets depth to 1, which is therefore the depth of a callee that never
        // changes it.
        depthList.sort([](const GUIDepthEntry& a, const GUIDepthEntry& b) { return a.depth < b.depth; });
        // The layout pass overwrote the type and a callee may have changed it again; the real
        // event starts from the original.
        current.type = savedType;
    }
    m_Callees = outerCallees;

    if (savedType != kNativeEventRepaintPass)
    {
        state.mouseUsed = m_MouseUsed;
        // The windows get the event before the first behaviour of depth 1 or more.
        DepthList::iterator wrapped = depthList.begin();
        if (noModal)
        {
            // Depths 0, 1, 2 select the entry of depth 1. If all are below 1 the last entry is
            // taken, so the windows still have a place in the loop. With a modal window the first
            // entry stays selected.
            while (wrapped != depthList.end() && wrapped->depth < 1)
                ++wrapped;
            if (wrapped == depthList.end() && !depthList.empty())
                wrapped = std::prev(depthList.end());
        }
        for (DepthList::iterator it = depthList.begin(); it != depthList.end() && !used; ++it)
        {
            const bool wrap = it == wrapped;
            if (wrap)
                GUIWindows::BeginWindows(state, true, noModal);
            const GUICallbackEntry entry = it->entry;
            if (entry.target != nullptr)
                used = entry.invoke(entry.target, 1, 0);
            if (wrap)
                GUIWindows::EndWindows(state, noModal);
        }
        // A press that nobody used takes the keyboard focus away.
        if (savedType == kNativeEventMouseDown && !used)
            state.keyboardControl = 0;
        if ((savedType == kNativeEventMouseDown || savedType == kNativeEventMouseUp) && used)
            state.mouseUsed = 1;
    }
    else
    {
        state.mouseUsed = 0;
        m_MouseUsed = false;
        GUIWindows::BeginWindows(state, true, noModal);
        bool windowsDrawn = false;
        for (DepthList::reverse_iterator it = depthList.rbegin(); it != depthList.rend(); ++it)
        {
            const GUICallbackEntry entry = it->entry;
            if (entry.target != nullptr)
                entry.invoke(entry.target, 1, 0);
            DepthList::reverse_iterator successor = std::next(it);
            // Drawing runs back to front, so depths 0, 1, 2 give 2, 1, the windows, then 0 on top.
            // With only 0 and -1 the windows follow the 0. The flag keeps them from being drawn
            // again at the next entry.
            if (!windowsDrawn && (successor == depthList.rend() || successor->depth <= 0))
            {
                windowsDrawn = true;
                state.clipStack.BeginOnGUI(current);
                GUIWindows::EndWindows(state, noModal);
                state.clipStack.EndOnGUI(current);
            }
        }
        if (!noModal)
        {
            state.clipStack.BeginOnGUI(current);
            GUIWindows::RepaintModalWindow(state);
            state.clipStack.EndOnGUI(current);
        }
    }

    // Reached only if no callee used the key, so all of them have recorded their focusable IDs. A
    // focused window keeps the cycle within its own controls.
    if (tabDirection != 0 && !used && !depthList.empty())
    {
        dynamic_array<BehaviourGUIState*> cycle(kMemDynamicArray);
        if (GUIWindow* focused = GUIWindows::FindFocusedWindow(state))
            cycle.push_back(&focused->guiState);
        else
            for (const GUIDepthEntry& entry : depthList)
                if (entry.entry.target != nullptr)
                    cycle.push_back(&entry.entry.getGUIState(entry.entry.target));
        state.keyboardControl = IMGUIState::CycleKeyboardControl(cycle.data(), cycle.size(), tabDirection > 0);
    }

    GUIWindows::ReleaseHandles(state);
    // Comes after the tab cycle, which still needs the state's windows and writes its
    // keyboardControl.
    MoveFocusOut(state);
    m_MouseUsed = state.mouseUsed != 0;
}
