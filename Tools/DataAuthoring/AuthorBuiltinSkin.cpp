/*
 * Makes the GUI skin: its script, one solid picture per table row, and a scriptable object whose
 * style fields are filled from a table of looks. The order matters, because the skin is created
 * from the script and the styles find their pictures by name in the output list. Each style refers
 * to a picture by instance ID, with 0 for none. A data folder without the engine assembly adds
 * nothing and still counts as success.
 */
#include "Tools/DataAuthoring/AuthorBuiltinSkin.h"
#include <fstream>
#include <string>
#include "Runtime/Filters/Misc/Font.h"
#include "Runtime/IMGUI/GUIStyle.h"
#include "Runtime/Mono/MonoScript.h"
#include "Runtime/Textures/Texture2D.h"
#include "Runtime/Utilities/LogAssert.h"
#include "Tools/DataAuthoring/AuthorGame.h"
#include "Tools/DataAuthoring/AuthorScripts.h"

namespace
{
// The skin and its script take IDs outside the run 11001 to 11026 that the pictures use.
const int kSkinLocalID = 11000;
const int kSkinScriptLocalID = 12001;

// The rows of the built-in resource table, at their local IDs.
const struct
{
    int localID;
    // The path is given to the texture maker and later compared with the texture's name, so it is
    // a lookup key as well as a label. The odd spelling in row 11012 is repeated in the slider
    // thumbs' rows and has to change in both places or neither.
    const char* path;
} kPictures[] = {{11001, "GameSkin/box.png"},
                 {11002, "GameSkin/button active.png"},
                 {11003, "GameSkin/button hover.png"},
                 {11004, "GameSkin/button on hover.png"},
                 {11005, "GameSkin/button on.png"},
                 {11006, "GameSkin/button.png"},
                 {11007, "GameSkin/horizontal scrollbar thumb.png"},
                 {11008, "GameSkin/horizontal scrollbar.png"},
                 {11009, "GameSkin/horizontalslider.png"},
                 {11010, "GameSkin/slider thumb active.png"},
                 {11011, "GameSkin/slider thumb.png"},
                 {11012, "GameSkin/slidert humb hover.png"},
                 {11013, "GameSkin/toggle active.png"},
                 {11014, "GameSkin/toggle hover.png"},
                 {11015, "GameSkin/toggle on hover.png"},
                 {11016, "GameSkin/toggle on.png"},
                 {11017, "GameSkin/toggle on active.png"},
                 {11018, "GameSkin/toggle.png"},
                 {11019, "GameSkin/vertical scrollbar thumb.png"},
                 {11020, "GameSkin/vertical scrollbar.png"},
                 {11021, "GameSkin/verticalslider.png"},
                 {11022, "GameSkin/window on.png"},
                 {11023, "GameSkin/window.png"},
                 {11024, "GameSkin/textfield.png"},
                 {11025, "GameSkin/textfield on.png"},
                 {11026, "GameSkin/textfield hover.png"}};

// One built-in style: its slot field and the pictures of its states (the
// picture names without "GameSkin/" and ".png"; null for none).
struct SlotLook
{
    // The exact name of the script field that the finished style is written to.
    const char* field;
    const char* normal;
    const char* hover;
    const char* active;
    const char* onNormal;
    const char* onHover;
    const char* onActive;
    // Last among the pictures here, but fourth in the style's state order; the state list in
    // MakeBuiltinSkin does the reordering.
    const char* focused;
    RectOffset padding;
    RectOffset margin;
    // Horizontal bars fix only the height (0, 12 or 0, 15), vertical bars only the width, and the
    // slider thumbs both.
    float fixedWidth, fixedHeight;
    int alignment; // 0 upper left, 4 middle centre
    bool wordWrap;
};
// These three are defined ahead of the slot table because its rows copy them, and objects in one
// source file are initialised from top to bottom.
const RectOffset kNone{0, 0, 0, 0};
const RectOffset kFour{4, 4, 4, 4};
const RectOffset kControlPadding{6, 6, 3, 3};
// Rows are filled by position, with seven picture names before the two offsets. The text field and
// text area rows differ only in word wrap. Rows without pictures, such as the label and the
// scrollbar buttons, still get a style written, with no background in any state.
const SlotLook kSlots[] = {
    {"m_box", "box", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kFour, kFour, 0, 0, 1, false},
    {"m_button", "button", "button hover", "button active", "button on", "button on hover", nullptr, nullptr,
     kControlPadding, kFour, 0, 0, 4, false},
    {"m_toggle", "toggle", "toggle hover", "toggle active", "toggle on", "toggle on hover", "toggle on active",
     nullptr, RectOffset{15, 0, 3, 0}, kFour, 0, 0, 0, false},
    {"m_label", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, RectOffset{0, 0, 3, 3}, kFour, 0, 0,
     0, true},
    {"m_textField", "textfield", "textfield hover", nullptr, nullptr, nullptr, nullptr, "textfield on",
     RectOffset{3, 3, 3, 3}, kFour, 0, 0, 0, false},
    {"m_textArea", "textfield", "textfield hover", nullptr, nullptr, nullptr, nullptr, "textfield on",
     RectOffset{3, 3, 3, 3}, kFour, 0, 0, 0, true},
    {"m_window", "window", nullptr, nullptr, "window on", nullptr, nullptr, nullptr, RectOffset{8, 8, 18, 8}, kNone,
     0, 0, 1, false},
    {"m_horizontalSlider", "horizontalslider", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     RectOffset{0, 0, 0, 0}, kFour, 0, 12, 0, false},
    {"m_horizontalSliderThumb", "slider thumb", "slidert humb hover", "slider thumb active", nullptr, nullptr,
     nullptr, nullptr, RectOffset{6, 6, 0, 0}, kNone, 12, 12, 0, false},
    {"m_verticalSlider", "verticalslider", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone, kFour, 12,
     0, 0, false},
    {"m_verticalSliderThumb", "slider thumb", "slidert humb hover", "slider thumb active", nullptr, nullptr, nullptr,
     nullptr, RectOffset{0, 0, 6, 6}, kNone, 12, 12, 0, false},
    {"m_horizontalScrollbar", "horizontal scrollbar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone,
     RectOffset{4, 4, 1, 4}, 0, 15, 0, false},
    {"m_horizontalScrollbarThumb", "horizontal scrollbar thumb", nullptr, nullptr, nullptr, nullptr, nullptr,
     nullptr, RectOffset{6, 6, 0, 0}, kNone, 0, 15, 0, false},
    {"m_horizontalScrollbarLeftButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone, kNone,
     0, 0, 0, false},
    {"m_horizontalScrollbarRightButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone, kNone,
     0, 0, 0, false},
    {"m_verticalScrollbar", "vertical scrollbar", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone,
     RectOffset{1, 4, 4, 4}, 15, 0, 0, false},
    {"m_verticalScrollbarThumb", "vertical scrollbar thumb", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
     RectOffset{0, 0, 6, 6}, kNone, 15, 0, 0, false},
    {"m_verticalScrollbarUpButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone, kNone, 0,
     0, 0, false},
    {"m_verticalScrollbarDownButton", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone, kNone,
     0, 0, 0, false},
    {"m_ScrollView", nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, kNone, kNone, 0, 0, 0, false},
};

// Turns a short picture name into the instance ID of the texture made for it: "button on" becomes
// "GameSkin/button on.png" and matches the texture listed under 11005. A null name gives 0, and so
// does a name with no match, so a misspelling shows up as a missing background and not as an
// error.
int PictureID(const std::vector<std::pair<Object*, int>>& made, const char* name)
{
    if (name == nullptr)
        return 0;
    const std::string path = std::string("GameSkin/") + name + ".png";
    // The list may also hold objects that are not pictures; they are passed over by name, and the
    // first match wins.
    for (const auto& entry : made)
        if (entry.first->GetName() == path)
            return entry.first->GetInstanceID();
    return 0;
}
} // namespace

// Appends to the caller's list as it goes. After a false return the list can already hold the
// script and some pictures, so the caller should not use it as a complete set.
bool MakeBuiltinSkin(Object& monoManager, const std::string& dataFolder, Font* font,
                     std::vector<std::pair<Object*, int>>& out)
{
    // Success with the list untouched: without the assembly there is no script class to build a
    // skin from.
    if (!std::ifstream(dataFolder + "/Managed/RarodEngine.dll").good())
        return true;
    MonoScript* script = MakeScriptAsset(monoManager, dataFolder, "RarodEngine.dll", "GUISkin", "RarodEngine", true);
    if (script == nullptr)
        return false;
    out.emplace_back(ScriptAssetObject(script), kSkinScriptLocalID);
    for (const auto& picture : kPictures)
    {
        Texture2D* texture =
            SolidTexture(picture.path, BuiltinSkinLook::Colour(picture.path), kBuiltinSkinPictureSize);
        if (texture == nullptr)
        {
            ErrorStringMsg("Could not make the skin picture '%s'", picture.path);
            return false;
        }
        // Each picture has to be in the list before the slot loop below, which searches there.
        out.emplace_back(texture, picture.localID);
    }
    // The null test stands first in the condition below because the two setters after it
    // dereference the skin.
    Object* skin = MakeScriptableAsset(script, "GameSkin");
    // No custom styles: the twenty slots are the whole skin.
    if (skin == nullptr || !SetScriptObjectField(*skin, "m_Font", font) ||
        !SetScriptStyleArrayField(*skin, "m_CustomStyles", {}))
        return false;
    const ColorRGBAf white(1.0f, 1.0f, 1.0f, 1.0f);
    for (const SlotLook& slot : kSlots)
    {
        // A fresh style for each slot keeps the window's content offset from carrying over into
        // the slots after it.
        GUIStyle style;
        // The order is that of the style's states: the four plain ones with focused at index 3,
        // then the four "on" ones. The last is null because a slot look has no picture for "on"
        // and focused together.
        const char* states[GUIStyle::kStateCount] = {slot.normal,   slot.hover,   slot.active,   slot.focused,
                                                     slot.onNormal, slot.onHover, slot.onActive, nullptr};
        for (int i = 0; i < GUIStyle::kStateCount; ++i)
        {
            style.m_States[i].background = PictureID(out, states[i]);
            style.m_States[i].textColor = white;
        }
        style.m_Padding = slot.padding;
        style.m_Margin = slot.margin;
        style.m_FixedWidth = slot.fixedWidth;
        style.m_FixedHeight = slot.fixedHeight;
        style.m_Alignment = slot.alignment;
        style.m_WordWrap = slot.wordWrap ? 1 : 0;
        // A window's title sits in the band its top padding leaves above the content.
        if (std::string(slot.field) == "m_window")
            style.m_ContentOffset = Vector2f(0.0f, -float(slot.padding.top));
        if (!SetScriptStyleField(*skin, slot.field, style))
            return false;
    }
    // The skin is listed only after all its slots are set, so a half-filled one is not handed on.
    out.emplace_back(skin, kSkinLocalID);
    return true;
}
