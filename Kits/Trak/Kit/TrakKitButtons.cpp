// Virtual buttons of image targets: made, changed and handed to the tracker.
#include "Kits/Trak/Kit/TrakKitState.h"

using namespace TrakKitInternal;

namespace TrakKitInternal
{
// Hands over the target's whole button list, not a single change, so an empty list with count 0 is
// how removing the last button reaches the tracker. The caller holds the lock from
// SharedTracker::Change, as ButtonsChanged does.
void PushButtonsLocked(TrakVision& v, const Trackable& t)
{
    std::vector<TrakVisionButton> buttons;
    for (const Button& b : t.buttons)
    {
        // Inside the loop this record hides the tracker parameter of the same name; the call after
        // the loop is on the tracker again.
        TrakVisionButton v;
        v.id = b.id;
        std::memcpy(v.rectangle, b.rectangle, sizeof v.rectangle);
        v.sensitivity = b.sensitivity;
        v.enabled = b.enabled;
        buttons.push_back(v);
    }
    v.SetTargetButtons(t.id, buttons.data(), int(buttons.size()));
}
} // namespace TrakKitInternal

// Called after t.buttons has been edited, since the push reads the list as it stands. With an
// inactive data set or no vision module, the edit stays in t.buttons alone.
void DataSets::ButtonsChanged(void* handle, const Trackable& t, SharedTracker& tracker)
{
    // The cast checks nothing, so the handle must be one that FindTarget has already resolved to
    // t.
    if (!static_cast<DataSet*>(handle)->active || tracker.vision == nullptr)
        return;
    const std::unique_lock<std::mutex> hold = tracker.Change();
    PushButtonsLocked(*tracker.vision, t);
}

namespace
{
// A rectangle is usable when finite and ordered: the left-top corner has the
// smaller x and the greater y (target units, y up).
bool ValidRectangle(const float* r)
{
    for (int i = 0; i < 4; ++i)
        if (!std::isfinite(r[i]))
            return false;
    // The order is left, top, right, bottom, and both comparisons are strict, so a rectangle
    // without area is refused. {-10, 5, 10, -5} passes; {-10, -5, 10, 5} fails because 5 < -5 is
    // false.
    return r[0] < r[2] && r[3] < r[1];
}

// The result points into the target's button vector, so adding or erasing a button can invalidate
// it. Null means an unknown target or button, or a null button name.
Button* FindButton(DataSets& d, void* handle, const char* target, const char* button)
{
    Trackable* t = d.FindTarget(handle, target);
    if (t == nullptr || button == nullptr)
        return nullptr;
    for (Button& b : t->buttons)
        if (b.name == button)
            return &b;
    return nullptr;
}
} // namespace

TRAK_API int imageTargetCreateVirtualButton(void* handle, const char* target, const char* button, const float* rectangle)
{
    Kit& k = TheKit();
    Trackable* t = k.dataSets.FindTarget(handle, target);
    if (t == nullptr || button == nullptr || button[0] == '\0' || std::strlen(button) > kTrakMaxNameBytes ||
        rectangle == nullptr || !ValidRectangle(rectangle))
        return 0;
    // The existing button keeps its own rectangle; the one passed in is checked but not applied.
    if (FindButton(k.dataSets, handle, target, button) != nullptr)
        return 1; // already there: the caller finds it by its name
    Button b;
    // The counter is shared with user-defined targets, so a button and such a target never draw
    // the same value from it.
    b.id = k.nextId++;
    b.name = button;
    std::memcpy(b.rectangle, rectangle, sizeof b.rectangle);
    t->buttons.push_back(std::move(b));
    k.dataSets.ButtonsChanged(handle, *t, k.tracker);
    return 1;
}

TRAK_API int imageTargetDestroyVirtualButton(void* handle, const char* target, const char* button)
{
    Kit& k = TheKit();
    Trackable* t = k.dataSets.FindTarget(handle, target);
    if (t == nullptr || button == nullptr)
        return 0;
    for (auto it = t->buttons.begin(); it != t->buttons.end(); ++it)
        if (it->name == button)
        {
            // Erasing invalidates the iterator, so the function returns from here instead of
            // continuing the loop. Creation refuses duplicate names, so no second match is left
            // behind.
            t->buttons.erase(it);
            k.dataSets.ButtonsChanged(handle, *t, k.tracker);
            return 1;
        }
    return 0;
}

TRAK_API int virtualButtonGetId(void* handle, const char* target, const char* button)
{
    const Button* b = FindButton(TheKit().dataSets, handle, target, button);
    return b != nullptr ? b->id : -1;
}

TRAK_API int imageTargetGetNumVirtualButtons(void* handle, const char* target)
{
    // An unknown target and a target without buttons both give 0.
    const Trackable* t = TheKit().dataSets.FindTarget(handle, target);
    return t != nullptr ? int(t->buttons.size()) : 0;
}

// Records of 8 bytes (id, pressed) and rectangles of 16, in the target's order.
TRAK_API int imageTargetGetVirtualButtons(void* records, void* rectangles, int count, void* handle, const char* target)
{
    const Trackable* t = TheKit().dataSets.FindTarget(handle, target);
    if (t == nullptr || records == nullptr || rectangles == nullptr || count < 0)
        return 0;
    // A short count truncates without failing: with 3 buttons and a count of 2, 16 bytes of
    // records and 32 of rectangles are written and the result is still 1. With a larger count, the
    // surplus entries stay untouched.
    const size_t n = std::min(size_t(count), t->buttons.size());
    for (size_t i = 0; i < n; ++i)
    {
        const int32_t record[2] = {t->buttons[i].id, 0};
        std::memcpy(static_cast<char*>(records) + 8 * i, record, 8);
        std::memcpy(static_cast<char*>(rectangles) + 16 * i, t->buttons[i].rectangle, 16);
    }
    return 1;
}

TRAK_API int imageTargetGetVirtualButtonName(void* handle, const char* target, int index, char* buffer, int capacity)
{
    const Trackable* t = TheKit().dataSets.FindTarget(handle, target);
    // The index follows the order of imageTargetGetVirtualButtons; destroying a button moves the
    // later ones down by one.
    if (t == nullptr || index < 0 || size_t(index) >= t->buttons.size())
        return 0;
    return WriteText(t->buttons[size_t(index)].name, buffer, capacity) ? 1 : 0;
}

TRAK_API int virtualButtonSetEnabled(void* handle, const char* target, const char* button, int enabled)
{
    Kit& k = TheKit();
    Button* b = FindButton(k.dataSets, handle, target, button);
    if (b == nullptr)
        return 0;
    b->enabled = enabled != 0;
    // FindButton yields only the button, so its target is looked up again; the same arguments have
    // just resolved, so the result is not null here.
    k.dataSets.ButtonsChanged(handle, *k.dataSets.FindTarget(handle, target), k.tracker);
    return 1;
}

TRAK_API int virtualButtonSetSensitivity(void* handle, const char* target, const char* button, int sensitivity)
{
    Kit& k = TheKit();
    Button* b = FindButton(k.dataSets, handle, target, button);
    // Only 0, 1 and 2 are accepted; a refused value leaves the button as it was and pushes
    // nothing.
    if (b == nullptr || sensitivity < 0 || sensitivity > 2)
        return 0;
    b->sensitivity = sensitivity;
    k.dataSets.ButtonsChanged(handle, *k.dataSets.FindTarget(handle, target), k.tracker);
    return 1;
}

TRAK_API int virtualButtonSetAreaRectangle(void* handle, const char* target, const char* button, const float* rectangle)
{
    Kit& k = TheKit();
    Button* b = FindButton(k.dataSets, handle, target, button);
    // The check comes before the copy, so a refused rectangle leaves the old area in force.
    if (b == nullptr || rectangle == nullptr || !ValidRectangle(rectangle))
        return 0;
    std::memcpy(b->rectangle, rectangle, sizeof b->rectangle);
    k.dataSets.ButtonsChanged(handle, *k.dataSets.FindTarget(handle, target), k.tracker);
    return 1;
}
