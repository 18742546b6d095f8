#pragma once
// GUI windows: floating panels the scripts declare every pass. The set keeps
// each window's position, stacking order, focus and the modal window across
// passes and runs the window functions at the right moments of the pass.
#include <cstdint>
#include "Runtime/IMGUI/BehaviourGUIState.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Rect.h"

struct IMGUIState;
class GUIStyle;

struct GUIWindow
{
    int32_t id = 0;
    BehaviourGUIState guiState;
    Rectf position;
    int32_t depth = -1; // lower is further in front
    GUIContent title;
    bool used = false;
    bool moved = false; // the next declaration keeps the position
    bool layoutFlag = false;
    uint32_t function = 0, skin = 0, style = 0; // pinned managed handles
    ColorRGBAf savedColor, savedBackgroundColor, savedContentColor;
    Matrix4x4f savedMatrix;
    bool savedEnabled = true;

    ~GUIWindow() { ReleaseHandles(); }
    void ReleaseHandles();
    bool HasFunction() const { return function != 0; }
    const GUIStyle* ResolveStyle() const;
    // Runs the window: its frame on the repaint, then its function inside its clip.
    void OnGUI(IMGUIState& state);
};

class GUIWindowSet
{
public:
    ~GUIWindowSet();

    dynamic_array<GUIWindow*> windowList{kMemDynamicArray}; // owned; sorted by depth, index 0 in front
    int32_t focusedWindowID = -1;
    bool needsSort = false;
    GUIWindow* currentWindow = nullptr; // whose function runs
    GUIWindow* modalWindow = nullptr;   // owned, kept outside the list
};

namespace GUIWindows
{
// A window's function, skin and style: the script's managed objects (any
// may be null).
struct Declaration
{
    MonoObject* function = nullptr;
    MonoObject* skin = nullptr;
    MonoObject* style = nullptr;
};

Rectf DoWindow(IMGUIState& state, int32_t id, const Rectf& rect, const Declaration& managed, const GUIContent& title,
               bool layoutFlag, bool modal);
void BeginWindows(IMGUIState& state, bool setupClip, bool noModal);
void EndWindows(IMGUIState& state, bool noModal);
void RepaintModalWindow(IMGUIState& state);
void DragWindow(IMGUIState& state, const Rectf& dragRect);
void MoveWindow(IMGUIState& state, int32_t id, const Rectf& rect);
Rectf GetWindowRect(IMGUIState& state, int32_t id);
void BringWindowToFront(IMGUIState& state, int32_t id);
void BringWindowToBack(IMGUIState& state, int32_t id);
void FocusWindow(IMGUIState& state, int32_t id);
GUIWindow* FindWindow(IMGUIState& state, int32_t id);
GUIWindow* FindFocusedWindow(IMGUIState& state);
GUIWindow* WindowUnderMouse(IMGUIState& state);
void SortWindows(GUIWindowSet& set);
bool HasModalWindow(const IMGUIState& state);
// Every window drops its function, skin and style handles.
void ReleaseHandles(IMGUIState& state);
} // namespace GUIWindows
