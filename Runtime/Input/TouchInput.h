#pragma once
// The touch side of the platform layer: a fixed table of 16 touch slots in
// screen pixels (origin bottom-left), completed once per tick before the
// player loop, the scripts' touch queries, and the emulated mouse (mouse
// buttons 0..2 and the mouse position in the InputManager, mouse events for
// the GUI).
//
// Phases: 0 began, 1 moved, 2 stationary, 3 ended, 4 cancelled ("finished" is
// 3 or 4). Main thread only; no locks.
#include <cstddef>
#include <cstdint>

enum TouchPhase
{
    kTouchBegan = 0,
    kTouchMoved = 1,
    kTouchStationary = 2,
    kTouchEnded = 3,
    kTouchCancelled = 4
};

enum
{
    kTouchSlotCount = 16
};

// The platform's view as the touch conversion needs it: its bounds in points.
struct PlatformView
{
    float boundsWidth;
    float boundsHeight;
};

// The platform's touch object. Slots compare touches by address only.
struct PlatformTouch
{
    int phase;
    float location[2];         // in the view, points, origin top-left
    float previousLocation[2]; // the location at the previous event
    int tapCount;
    double timestamp; // seconds
    const PlatformView* view;
};

struct TouchSlot
{
    int32_t fingerId;
    float position[2];
    float deltaPosition[2];
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
    const PlatformTouch* touch; // owner, null when the slot is free
    uint32_t frame;
    float timestamp;
    int32_t pendingPhase; // an end or cancel that arrived in the touch's first frame
};

// The record the scripts see.
struct Touch
{
    int32_t fingerId;
    float position[2];
    float deltaPosition[2];
    float deltaTime;
    int32_t tapCount;
    int32_t phase;
};

// Views presented over the game (a full-screen movie, a web view) see every
// changed touch first while set; a touch they take does not reach the slots.
typedef bool (*TouchOverlayFunction)(const PlatformTouch& touch);
void SetTouchOverlay(TouchOverlayFunction overlay);

// One platform touch event: the changed touches and the event's set of all touches.
void UpdateTouchSlots(const PlatformTouch* const* touches, size_t touchCount, const PlatformTouch* const* allTouches,
                      size_t allTouchCount);
// Once per tick while not paused: completes the batch, advances the frame
// counter, emulates the mouse and polls the game controllers.
void AgeTouchSlots();
void ResetTouchSlots();
// Player shutdown: the slot reset without touching the frame counter.
void ShutdownInputSources();

uint32_t TouchCount();
bool GetTouchByIndex(uint32_t index, Touch& out);
uint32_t CountHeldTouches();
void TouchPointToScreen(float x, float y, const PlatformView* view, float& outX, float& outY);

void EmulateMouseFromTouches();
struct NativeEvent;
void FillMouseEventFromTouches(NativeEvent& event);
void QueueTouchMouseEvent(int button, bool down);
void QueueTouchMouseGUIEvents();

// The number of the batch being collected (the acceleration queue's frame number too).
uint32_t GetTouchFrameCounter();
const TouchSlot& GetTouchSlot(int index);
// Back to the process-start emulation state (previous held count 0, button flags off).
void ResetMouseEmulationState();

// The scripting interface's touch queries. GetTouch zeroes the record and
// reports "Index out of bounds." for an index outside the frame's touches.
uint32_t InputGetTouchCount();
bool InputGetTouch(int index, Touch& out);
