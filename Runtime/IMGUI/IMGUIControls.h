#pragma once
// The three controls the managed GUI draws natively: label, button, toggle.
#include <cstdint>
#include "Runtime/Math/Rect.h"

struct IMGUIState;
struct GUIContent;
class GUIStyle;

namespace IMGUI
{
enum
{
    kButtonHint = 2001146706
};

void DoLabel(IMGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
// True on the pass the button was clicked.
bool DoButton(IMGUIState& state, const Rectf& rect, const GUIContent& content, const GUIStyle& style);
// The new value; the caller asked for the control ID.
bool DoToggle(IMGUIState& state, const Rectf& rect, bool value, const GUIContent& content, const GUIStyle& style,
              int32_t controlID);
} // namespace IMGUI
