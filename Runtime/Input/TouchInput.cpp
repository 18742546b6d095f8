/*
 * Turns batches of platform touches into a fixed table of finger slots, and the slots into script
 * touches, mouse state and GUI events. UpdateTouchSlots may run several times in a frame and
 * merges its events into the slots; AgeTouchSlots then closes the frame, advances the counter and
 * emulates the mouse. The queries read slots stamped with the counter minus one, so they show a
 * batch after aging and not before. A slot is bound to its platform touch by pointer and is freed
 * at an update in a later frame than the one that showed its end. All state is global and has no
 * locking.
 */
#include "Runtime/Input/TouchInput.h"
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Input/InputHost.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/MotionSensors.h"
#include "Runtime/Input/NativeEvent.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
// A null touch marks a free slot. The finger id equals the slot's index once ResetSlots has run.
TouchSlot g_Slots[kTouchSlotCount] = {};
// Stamped into a slot when it is updated. During a batch the current slots carry this value; after
// AgeTouchSlots they carry this value minus one.
uint32_t g_FrameCounter = 0;

struct MouseEmulation
{
    // Number of held fingers at the last emulation, needed to find the buttons to release.
    uint32_t previousHeld = 0;
    bool positionSet = false;
    float lastPosition[2] = {0, 0};
    // What the GUI has been told, which can lag behind the key state until the matching event is
    // queued.
    bool guiButtonDown[2] = {false, false};
};
MouseEmulation g_Mouse;

bool IsFinished(int phase)
{
    return phase == kTouchEnded || phase == kTouchCancelled;
}

void ResetSlots()
{
    for (int i = 0; i < kTouchSlotCount; ++i)
    {
        TouchSlot& s = g_Slots[i];
        s.fingerId = i;
        s.touch = nullptr;
        s.frame = 0;
        s.phase = kTouchCancelled;
        s.pendingPhase = 0;
    }
}

// Returns the slot already bound to the touch, or else binds the first free one; null means the
// table is full. A platform touch whose slot is ending gets a second slot, so a quick new press
// does not overwrite the end of the last.
TouchSlot* FindSlot(const PlatformTouch* t, uint32_t frame)
{
    for (TouchSlot& s : g_Slots)
    {
        if (s.touch != t)
            continue;
        // Skip a slot on its way out: its end is pending or already shown this frame.
        if (IsFinished(s.pendingPhase) || (s.frame == frame && IsFinished(s.phase)))
            continue;
        return &s;
    }
    for (TouchSlot& s : g_Slots)
        if (s.touch == nullptr)
        {
            s.touch = t;
            return &s;
        }
    return nullptr;
}

bool Contains(const PlatformTouch* const* set, size_t count, const PlatformTouch* t)
{
    for (size_t i = 0; i < count; ++i)
        if (set[i] == t)
            return true;
    return false;
}

bool CountsAsDown(const InputManager& input, int keyCode)
{
    return input.GetKey(keyCode);
}
} // namespace

// Scales a view point to screen pixels and flips y, as views count down from the top. With a 100
// by 200 view on a 200 by 400 screen, (25,50) becomes (50,300).
void TouchPointToScreen(float x, float y, const PlatformView* view, float& outX, float& outY)
{
    int width, height;
    InputHostScreenSize(width, height);
    // A touch without a usable view has no place on the screen.
    if (view == nullptr || view->boundsWidth == 0.0f || view->boundsHeight == 0.0f)
    {
        outX = outY = 0.0f;
        return;
    }
    outX = float(width) * (x / view->boundsWidth);
    outY = float(height) * (1.0f - y / view->boundsHeight);
}

namespace
{
TouchOverlayFunction g_TouchOverlay = nullptr;
}

void SetTouchOverlay(TouchOverlayFunction overlay)
{
    g_TouchOverlay = overlay;
}

void UpdateTouchSlots(const PlatformTouch* const* touches, size_t touchCount, const PlatformTouch* const* allTouches,
                      size_t allTouchCount)
{
    // Declared outside the block below because touches may point into it for the rest of the
    // function.
    std::vector<const PlatformTouch*> untaken;
    if (TouchOverlayFunction overlay = g_TouchOverlay)
    {
        for (size_t i = 0; i < touchCount; ++i)
            if (touches[i] != nullptr && !overlay(*touches[i]))
                untaken.push_back(touches[i]);
        // When the overlay takes the whole batch the slots stay as they are, so no retiring or
        // stale check happens either.
        if (untaken.empty())
            return;
        touches = untaken.data();
        touchCount = untaken.size();
    }
    const uint32_t F = g_FrameCounter;

    // Frees slots whose end was shown in an earlier frame. It has to come before FindSlot so that
    // new touches can use them, and the strict comparison keeps an end from this frame visible.
    for (TouchSlot& s : g_Slots)
        if (s.frame < F && s.touch != nullptr && IsFinished(s.phase))
            s.touch = nullptr;

    for (size_t i = 0; i < touchCount; ++i)
    {
        const PlatformTouch* t = touches[i];
        if (t == nullptr)
            continue;
        TouchSlot* slot = FindSlot(t, F);
        if (slot == nullptr)
            continue; // a 17th finger is not tracked

        const int p = t->phase;
        bool reset = false;
        if (p == kTouchBegan)
        {
            // Moves the reference time to the begin itself, so a reused slot does not count the
            // time since its former finger.
            slot->timestamp = float(t->timestamp);
            reset = true;
        }
        else if (slot->frame < F)
            reset = true;

        // The first event of a frame, or a begin, restarts the sums; later events in the same
        // frame add to them. Without a reset the phase changes just for an end or for a move after
        // stationary, so a stationary event cannot hide an earlier move.
        if (reset)
        {
            slot->deltaPosition[0] = slot->deltaPosition[1] = 0.0f;
            slot->deltaTime = 0.0f;
            slot->tapCount = 0;
            slot->phase = p;
            slot->pendingPhase = 0;
        }
        else if (IsFinished(p))
        {
            // The scripts see the begin in this frame and the end in the next.
            if (slot->phase == kTouchBegan)
                slot->pendingPhase = p;
            else
                slot->phase = p;
        }
        else if (p == kTouchMoved && slot->phase == kTouchStationary)
            slot->phase = kTouchMoved;

        float x, y, px, py;
        TouchPointToScreen(t->location[0], t->location[1], t->view, x, y);
        TouchPointToScreen(t->previousLocation[0], t->previousLocation[1], t->view, px, py);
        slot->position[0] = x;
        slot->position[1] = y;
        // Adds up the step of each event, so moves from 100 to 110 and on to 120 in one frame give
        // 20.
        slot->deltaPosition[0] += x - px;
        slot->deltaPosition[1] += y - py;
        slot->tapCount = t->tapCount;
        // Must run before the time stamp is replaced below. An event older than the last one adds
        // nothing.
        slot->deltaTime += float(std::max(0.0, t->timestamp - double(slot->timestamp)));
        slot->frame = F;
        slot->timestamp = float(std::max(0.0, t->timestamp));
        slot->deltaTime = std::max(0.0f, slot->deltaTime);
    }

    // Looks for slots whose touch the platform no longer lists. Slots that have ended or are about
    // to are passed over, since their touches are expected to disappear.
    for (TouchSlot& s : g_Slots)
    {
        if (s.touch == nullptr || IsFinished(s.phase) || IsFinished(s.pendingPhase))
            continue;
        if (!Contains(allTouches, allTouchCount, s.touch))
        {
            // The frame stamp is left alone, so a slot last updated in an earlier frame is not
            // shown as cancelled; it just stops being counted.
            s.phase = kTouchCancelled;
            EmitLogMessage("Stale touch detected!", 0, "", 283, kLogModeError, 0, 0);
        }
    }
}

void AgeTouchSlots()
{
    const uint32_t F = g_FrameCounter;
    // Shows an end held back from an earlier frame. A tap that begins and ends in frame 5 fails
    // the frame test there and passes it in frame 6.
    for (TouchSlot& s : g_Slots)
        if (s.frame < F && s.touch != nullptr && !IsFinished(s.phase) && IsFinished(s.pendingPhase))
        {
            s.phase = s.pendingPhase;
            s.pendingPhase = 0;
            s.deltaPosition[0] = s.deltaPosition[1] = 0.0f;
            s.frame = F;
        }
    // Touches that had no event this frame become stationary but stay visible. Slots ended by the
    // loop above already carry this frame's stamp and are not touched.
    for (TouchSlot& s : g_Slots)
        if (s.frame < F && s.touch != nullptr && !IsFinished(s.phase))
        {
            s.phase = kTouchStationary;
            s.deltaPosition[0] = s.deltaPosition[1] = 0.0f;
            s.frame = F;
        }
    // Has to advance before the mouse emulation, whose touch queries read the counter minus one.
    g_FrameCounter = F + 1;
    EmulateMouseFromTouches();
    PollGameControllers();
}

void ResetTouchSlots()
{
    // Cleared slots carry frame 0, so starting at 1 puts them in the past and the first event on a
    // slot resets its sums whatever its phase.
    g_FrameCounter = 1;
    ResetSlots();
    ClearAccelerationQueue();
}

void ShutdownInputSources()
{
    ResetSlots();
    ClearAccelerationQueue();
}

// Counts the touches visible in the closed frame, including those showing their end, unlike
// CountHeldTouches.
uint32_t TouchCount()
{
    uint32_t n = 0;
    for (const TouchSlot& s : g_Slots)
        if (s.frame == g_FrameCounter - 1 && s.touch != nullptr)
            ++n;
    return n;
}

// The index is a rank among the visible slots, not a slot number: with slots 0 and 2 visible,
// index 1 gives finger 2. On false the output is left unchanged.
bool GetTouchByIndex(uint32_t index, Touch& out)
{
    uint32_t n = 0;
    for (const TouchSlot& s : g_Slots)
    {
        if (s.frame != g_FrameCounter - 1 || s.touch == nullptr)
            continue;
        if (n++ != index)
            continue;
        out.fingerId = s.fingerId;
        out.position[0] = s.position[0];
        out.position[1] = s.position[1];
        out.deltaPosition[0] = s.deltaPosition[0];
        out.deltaPosition[1] = s.deltaPosition[1];
        out.deltaTime = s.deltaTime;
        out.tapCount = s.tapCount;
        out.phase = s.phase;
        return true;
    }
    return false;
}

uint32_t CountHeldTouches()
{
    uint32_t n = 0;
    for (const TouchSlot& s : g_Slots)
        if (s.touch != nullptr && !IsFinished(s.phase))
            ++n;
    return n;
}

void EmulateMouseFromTouches()
{
    InputManager* input = InputManagerInstance();
    if (input == nullptr)
        return;

    const uint32_t held = CountHeldTouches();
    // Button n is down while more than n fingers are held. Going from two fingers to one presses 0
    // again and releases 1; a fourth finger adds no button.
    for (uint32_t n = 0; n < 3; ++n)
    {
        if (n < held)
            input->RecordKeyTransition(kMouseButtonKeyBase + int(n), true);
        else if (n < g_Mouse.previousHeld)
            input->RecordKeyTransition(kMouseButtonKeyBase + int(n), false);
    }
    g_Mouse.previousHeld = held;

    if (!g_Mouse.positionSet)
    {
        g_Mouse.positionSet = true;
        g_Mouse.lastPosition[0] = g_Mouse.lastPosition[1] = 0.0f;
    }
    const uint32_t k = TouchCount();
    // Without visible touches the mouse stays where the last finger left it.
    if (k > 0)
    {
        float sum[2] = {0, 0};
        for (uint32_t i = 0; i < k; ++i)
        {
            Touch t;
            if (GetTouchByIndex(i, t))
            {
                sum[0] += t.position[0];
                sum[1] += t.position[1];
            }
        }
        const float scale = 1.0f / float(k);
        const float mean[2] = {sum[0] * scale, sum[1] * scale};
        input->SetMousePosition(mean[0], mean[1]);
        // Measured from the last midpoint, so a finger joining or leaving also makes the mouse
        // jump. The very first touch is measured from (0,0).
        input->SetMouseDelta(mean[0] - g_Mouse.lastPosition[0], mean[1] - g_Mouse.lastPosition[1], 0.0f);
        g_Mouse.lastPosition[0] = mean[0];
        g_Mouse.lastPosition[1] = mean[1];
    }
    QueueTouchMouseGUIEvents();
}

void FillMouseEventFromTouches(NativeEvent& event)
{
    NativeEvent::Destroy(event);
    NativeEvent::Init(event);
    InputManager* input = InputManagerInstance();
    int width, height;
    InputHostScreenSize(width, height);
    if (input != nullptr)
    {
        event.mousePosition[0] = input->GetMousePosition()[0];
        // Back to counting from the top, as the GUI does.
        event.mousePosition[1] = float(height) - input->GetMousePosition()[1];
        event.delta[0] = input->GetMouseDelta()[0];
        event.delta[1] = input->GetMouseDelta()[1];
    }
    event.pressure = 1.0f;
    // One is the floor; a higher tap count among the touches raises it.
    event.clickCount = 1;
    const uint32_t held = CountHeldTouches();
    for (uint32_t i = 0; i < held; ++i)
    {
        Touch t;
        if (GetTouchByIndex(i, t))
            event.clickCount = std::max(event.clickCount, t.tapCount);
    }
}

void QueueTouchMouseEvent(int button, bool down)
{
    NativeEvent event;
    FillMouseEventFromTouches(event);
    event.button = button;
    event.type = down ? kNativeEventMouseDown : kNativeEventMouseUp;
    InputHostQueueGUIEvent(event);
    if (!down)
    {
        // A second release far off screen, so that nothing stays hovered.
        NativeEvent away;
        away.type = kNativeEventMouseUp;
        away.mousePosition[0] = away.mousePosition[1] = 3.4028235e38f;
        InputHostQueueGUIEvent(away);
    }
}

void QueueTouchMouseGUIEvents()
{
    InputManager* input = InputManagerInstance();
    if (input == nullptr)
        return;
    const float* d = input->GetMouseDelta();
    const double squared = double(d[0]) * d[0] + double(d[1]) * d[1] + double(d[2]) * d[2];
    // Compares squares to avoid a root: moves of 0.001 pixels or less queue nothing.
    if (squared > 1e-6)
    {
        NativeEvent event;
        FillMouseEventFromTouches(event);
        event.type = kNativeEventMouseMove;
        event.button = 0;
        // Needs the GUI to know of the press as well, so the frame of the press itself sends a
        // plain move first. Button 1 is checked second and wins when both are down.
        if (CountsAsDown(*input, kMouseButtonKeyBase) && g_Mouse.guiButtonDown[0])
            event.type = kNativeEventMouseDrag;
        if (CountsAsDown(*input, kMouseButtonKeyBase + 1) && g_Mouse.guiButtonDown[1])
        {
            event.type = kNativeEventMouseDrag;
            event.button = 1;
        }
        InputHostQueueGUIEvent(event);
    }
    // Comes after the move, so a press arrives once the GUI has the new position. Of the three
    // emulated buttons two are passed on.
    for (int button = 0; button < 2; ++button)
    {
        const bool down = CountsAsDown(*input, kMouseButtonKeyBase + button);
        if (down != g_Mouse.guiButtonDown[button])
        {
            QueueTouchMouseEvent(button, down);
            g_Mouse.guiButtonDown[button] = down;
        }
    }
}

uint32_t GetTouchFrameCounter()
{
    return g_FrameCounter;
}

const TouchSlot& GetTouchSlot(int index)
{
    // An index outside the table gives the nearest valid slot.
    return g_Slots[std::clamp(index, 0, kTouchSlotCount - 1)];
}

void ResetMouseEmulationState()
{
    g_Mouse = MouseEmulation();
}

uint32_t InputGetTouchCount()
{
    return TouchCount();
}

bool InputGetTouch(int index, Touch& out)
{
    // Cleared first, so a caller that ignores a false result reads zeros and not an old touch.
    memset(&out, 0, sizeof(out));
    // The sign is tested before the cast, which would turn -1 into a huge number.
    if (index < 0 || uint32_t(index) >= TouchCount())
    {
        ErrorString("Index out of bounds.");
        return false;
    }
    if (!GetTouchByIndex(uint32_t(index), out))
    {
        ErrorString("Internal error.");
        return false;
    }
    return true;
}
