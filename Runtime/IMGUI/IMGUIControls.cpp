/*
 * Draws the label, the button and the toggle, and turns events into clicks. The button and the
 * toggle share one routine, which takes the global hot control on a press and gives it up on the
 * release, so a mouse click spans two events. The control ID ties the two together and has to be
 * the same in both. The label takes no ID and acts on the repaint alone.
 */
#include "Runtime/IMGUI/IMGUIControls.h"
#include "Runtime/IMGUI/GUIContent.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/IMGUI/IMGUIState.h"

namespace
{
enum ClickResult
{
    kNoClick,
    kClicked
};

// The shared reactions of the button and the toggle; draws on the repaint.
ClickResult DoClickable(IMGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style,
                        int32_t id, bool on)
{
    NativeEvent& event = *state.currentEvent;
    GUIGlobalControlState& controls = *state.globalControls;
    const bool inside = rect.Contains(event.mousePosition[0], event.mousePosition[1]);
    switch (NativeEvent::GetTypeForControl(state, event, id))
    {
    case kNativeEventMouseDown:
        if (inside)
        {
            controls.hotControl = id;
            event.type = kNativeEventUsed;
        }
        break;
    case kNativeEventMouseUp:
        // The release counts for the control that took the press: pressed inside and let go
        // outside, it frees hotControl and uses the event but reports no click.
        if (controls.hotControl == id)
        {
            controls.hotControl = 0;
            event.type = kNativeEventUsed;
            if (inside)
            {
                state.changed = 1;
                return kClicked;
            }
        }
        break;
    case kNativeEventMouseDrag:
        if (controls.hotControl == id)
            event.type = kNativeEventUsed;
        break;
    case kNativeEventKeyPress:
        if (event.character == 32 && state.keyboardControl == id)
        {
            event.type = kNativeEventUsed;
            state.changed = 1;
            return kClicked;
        }
        break;
    case kNativeEventRepaintPass:
        style.DrawContent(state, rect, content, id, on);
        break;
    default:
        break;
    }
    return kNoClick;
}
} // namespace

namespace IMGUI
{
void DoLabel(IMGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    const NativeEvent& event = *state.currentEvent;
    if (event.type != kNativeEventRepaintPass)
        return;
    style.Draw(state, rect, content, false, false, false, false);
    const Vector2f mouse(event.mousePosition[0], event.mousePosition[1]);
    // The clip test keeps a label that is clipped away from setting its tooltip, even where its
    // rectangle lies under the mouse.
    if (content.tooltip.length != 0 && rect.Contains(mouse.x, mouse.y) &&
        state.clipStack.GetVisibleRect().Contains(mouse.x, mouse.y))
        state.SetMouseTooltip(content.tooltip);
}

bool DoButton(IMGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style)
{
    const int32_t id = state.GetControlIDWithRect(kButtonHint, kGUIFocusNative, rect);
    return DoClickable(state, rect, content, style, id, false) == kClicked;
}

bool DoToggle(IMGUIState& state, const Rectf& rect, bool value, const GUIContent& content, const GUIStyle& style,
              int32_t controlID)
{
    // The old value is what gets drawn; the flipped one is only returned, so true comes back as
    // false on the click.
    return DoClickable(state, rect, content, style, controlID, value) == kClicked ? !value : value;
}
} // namespace IMGUI
