/*
 * Turns key, mouse and joystick state into named axis values. Two maps, built on first use,
 * convert between key codes and names, because axes hold codes in memory but names in serialized
 * data. Events set held, pressed and released bits and fill the joystick table; UpdateAxes then
 * merges the joysticks and lets each InputAxis read that state back through the manager.
 * ClearFrameEvents has to come after UpdateAxes, or the axes would miss a key tapped within one
 * tick.
 */
#include "Runtime/Input/InputManager.h"
#include <cmath>
#include <cstdio>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/InputHost.h"
#include "Runtime/Serialize/TransferFunctions/ReferenceRemapTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamReadTransfer.h"
#include "Runtime/Serialize/TransferFunctions/StreamWriteTransfer.h"
#include "Runtime/Serialize/TransferFunctions/TypeTreeBuildTransfer.h"

// ---------------------------------------------------------------------------
// Key names

namespace
{
// nameToCode is derived from codeToName, so a new key only has to be added to the first map.
struct KeyNameTables
{
    KeyCodeToNameMap codeToName;
    KeyNameToCodeMap nameToCode;
};

// Null until first use and again after DestroyKeyNameTables; go through KeyNames(), which builds
// the tables when needed.
KeyNameTables* g_KeyNames = nullptr;

void AddName(KeyCodeToNameMap& map, int code, const char* name)
{
    // Assignment replaces an existing entry, so a code that is added twice keeps its last name.
    map[code] = EngineString(name);
}

void FillCodeToNameMap(KeyCodeToNameMap& map)
{
    const std::pair<int, const char*> named[] = {
        {8, "backspace"},      {9, "tab"},           {12, "clear"},        {13, "return"},      {19, "pause"},
        {27, "escape"},        {32, "space"},        {127, "delete"},      {266, "[.]"},        {267, "[/]"},
        {268, "[*]"},          {269, "[-]"},         {270, "[+]"},         {271, "enter"},      {272, "equals"},
        {273, "up"},           {274, "down"},        {275, "right"},       {276, "left"},       {277, "insert"},
        {278, "home"},         {279, "end"},         {280, "page up"},     {281, "page down"},  {300, "numlock"},
        {301, "caps lock"},    {302, "scroll lock"}, {303, "right shift"}, {304, "left shift"}, {305, "right ctrl"},
        {306, "left ctrl"},    {307, "right alt"},   {308, "left alt"},    {309, "right cmd"},  {310, "left cmd"},
        {311, "left super"},   {312, "right super"}, {313, "alt gr"},      {314, "compose"},    {315, "help"},
        {316, "print screen"}, {317, "sys req"},     {318, "break"},       {319, "menu"},       {320, "power"},
        {321, "euro"},         {322, "undo"},
    };
    for (const auto& entry : named)
        AddName(map, entry.first, entry.second);

    // Printable characters name themselves.
    const char single[] = "!\"#$&'()*+,-./0123456789:;<=>?@[\\]^_`abcdefghijklmnopqrstuvwxyz";
    for (const char* c = single; *c; ++c)
    {
        // A one-character string; the character's own code serves as the key code, so "a" is 97.
        char name[2] = {*c, 0};
        AddName(map, (unsigned char)*c, name);
    }

    char buffer[64];
    // Codes 160-255 become "world 0" to "world 95".
    for (int code = 160; code <= 255; ++code)
    {
        snprintf(buffer, sizeof(buffer), "world %d", code - 160);
        AddName(map, code, buffer);
    }
    for (int digit = 0; digit <= 9; ++digit)
    {
        snprintf(buffer, sizeof(buffer), "[%d]", digit);
        // "[0]" to "[9]" take 256-265, directly below "[.]" at 266 in the table above.
        AddName(map, 256 + digit, buffer);
    }
    for (int f = 1; f <= 15; ++f)
    {
        snprintf(buffer, sizeof(buffer), "f%d", f);
        // "f1" is 282 and "f15" is 296.
        AddName(map, 281 + f, buffer);
    }
    for (int button = 0; button <= 6; ++button)
    {
        snprintf(buffer, sizeof(buffer), "mouse %d", button);
        AddName(map, kMouseButtonKeyBase + button, buffer);
    }
    for (int j = 0; j < kJoystickCount; ++j)
        for (int b = 0; b < kJoystickButtonCount; ++b)
        {
            // Joystick 0 has no number in its names. Each joystick's codes start 20 after the
            // previous one's: joystick 1, button 3 is kJoystickButtonKeyBase + 23.
            if (j == 0)
                snprintf(buffer, sizeof(buffer), "joystick button %d", b);
            else
                snprintf(buffer, sizeof(buffer), "joystick %d button %d", j, b);
            AddName(map, kJoystickButtonKeyBase + 20 * j + b, buffer);
        }
}

KeyNameTables& KeyNames()
{
    if (g_KeyNames == nullptr)
        InitializeKeyNameTables();
    return *g_KeyNames;
}
} // namespace

// Inverts the map. If two codes shared a name, the one visited later would win, so names have to
// be unique for a code to survive a round trip.
void FillNameToKeyCodeMap(const KeyCodeToNameMap& codesToNames, KeyNameToCodeMap& namesToCodes)
{
    namesToCodes.clear();
    for (const auto& entry : codesToNames)
        namesToCodes[entry.second] = entry.first;
}

void InitializeKeyNameTables()
{
    // Both the class callback and the first lookup can get here; the second call must not replace
    // tables in use.
    if (g_KeyNames != nullptr)
        return;
    g_KeyNames = RAROD_NEW(KeyNameTables, kMemUtility);
    FillCodeToNameMap(g_KeyNames->codeToName);
    FillNameToKeyCodeMap(g_KeyNames->codeToName, g_KeyNames->nameToCode);
}

void DestroyKeyNameTables()
{
    RAROD_DELETE(g_KeyNames, kMemUtility);
    // Resetting the pointer lets a later lookup build the tables afresh. Strings returned by
    // KeyCodeToName end with the old tables.
    g_KeyNames = nullptr;
}

int KeyCodeFromName(const char* name)
{
    // 0 stands for "no key": null, empty and unknown names all give it.
    if (name == nullptr || *name == 0)
        return 0;
    const KeyNameToCodeMap& map = KeyNames().nameToCode;
    auto it = map.find(EngineString(name));
    return it == map.end() ? 0 : it->second;
}

const char* KeyCodeToName(int keyCode)
{
    const KeyCodeToNameMap& map = KeyNames().codeToName;
    auto it = map.find(keyCode);
    // The pointer belongs to the table and must not be kept beyond DestroyKeyNameTables. A code
    // without a name gives an empty string, not null.
    return it == map.end() ? "" : it->second.c_str();
}

// ---------------------------------------------------------------------------
// InputAxis

InputAxis::InputAxis()
    : positiveButton(0), negativeButton(0), altPositiveButton(0), altNegativeButton(0), joyNum(0),
      type(kAxisKeyOrMouseButton), value(0), rawValue(0), axis(0), gravity(0), dead(0.001f), sensitivity(0.1f),
      snap(false), invert(false)
{
}

namespace
{
// A dead zone of 1 or more leaves nothing to scale into: every value inside it is 0.
float ApplyDeadZone(float v, float dead)
{
    if (v > 1.0f)
        return 1.0f;
    if (v < -1.0f)
        return -1.0f;
    if (v > -dead && v < dead)
        return 0.0f;
    if (dead >= 1.0f)
        return 0.0f;
    // Rescales what lies beyond the dead zone so that the output starts at 0 and still reaches 1.
    // With dead 0.19, an input of 0.595 gives 0.405 / 0.81 = 0.5.
    if (v > 0.0f)
        return (v - dead) / (1.0f - dead);
    return -((-v - dead) / (1.0f - dead));
}
} // namespace

// Computes this tick's value and rawValue. Key axes build on the previous value, while mouse and
// joystick axes are computed anew from the manager's state.
void InputAxis::Update(InputManager& input, float dt)
{
    // The stored value was flipped at the end of the last update. Flipping it back lets the key
    // branch work in the direction of its buttons; without this an inverted axis would change sign
    // every tick.
    if (invert)
        value = -value;

    switch (type)
    {
    case kAxisKeyOrMouseButton:
    {
        // GetKey also reports a key pressed and released since the last clear, so a short tap
        // still moves the axis.
        const bool positive = input.GetKey(positiveButton) || input.GetKey(altPositiveButton);
        const bool negative = input.GetKey(negativeButton) || input.GetKey(altNegativeButton);
        rawValue = 0.0f;
        // Opposite keys cancel: rawValue is 0 and value stays where it is, without falling back.
        if (positive && negative)
        {
        }
        else if (positive)
        {
            // With snap, a reversal spends this tick jumping to 0; growth in the new direction
            // starts on the next one.
            if (snap && value < 0.0f)
                value = 0.0f;
            else
            {
                value += sensitivity * dt;
                // While the value is still on the other side, gravity helps it back. From -0.5
                // with both rates 3 and dt 0.1, it goes to -0.2 and then to 0.1 in one tick.
                if (value < 0.0f)
                    value += gravity * dt;
            }
            value = std::min(value, 1.0f);
            rawValue = 1.0f;
        }
        else if (negative)
        {
            // Mirror image of the positive branch; a change to one belongs in both.
            if (snap && value > 0.0f)
                value = 0.0f;
            else
            {
                value -= sensitivity * dt;
                if (value > 0.0f)
                    value -= gravity * dt;
            }
            value = std::max(value, -1.0f);
            rawValue = -1.0f;
        }
        else if (gravity != 0.0f)
        {
            const float step = gravity * dt;
            // Clamping at 0 keeps the fall from overshooting: 0.02 with a step of 0.05 ends at 0,
            // not -0.03. With gravity 0 the value holds after release.
            if (value > 0.0f)
                value = std::max(0.0f, value - step);
            else if (value < 0.0f)
                value = std::min(0.0f, value + step);
        }
        break;
    }
    case kAxisMouseMovement:
    {
        const float* delta = input.GetMouseDelta();
        // Axis 0 is x and 1 is y; any other number reads the third component. The delta already
        // covers the whole tick, so it is not multiplied by dt, and the result is not clamped.
        rawValue = axis == 0 ? delta[0] : axis == 1 ? delta[1] : delta[2];
        value = rawValue * sensitivity;
        break;
    }
    case kAxisJoystickAxis:
        // Joystick 0 reads the row merged from all the others; a number out of range reads as 0.
        rawValue = input.GetJoystickAxisValue(joyNum, axis);
        // Sensitivity is applied before the dead zone, so raising it also shrinks the zone. With
        // sensitivity 2 and dead 0.19, a raw 0.15 becomes 0.3 and passes.
        value = ApplyDeadZone(rawValue * sensitivity, dead);
        break;
    default:
        break;
    }

    if (invert)
    {
        value = -value;
        rawValue = -rawValue;
    }
}

namespace
{
// Key codes are serialized by name: a writer converts the code first, a reader converts the name
// afterwards. A name the tables do not know is read as 0, which leaves the button unbound.
template <class TransferFunction>
void TransferKeyName(TransferFunction& transfer, int& code, const char* name, uint32_t metaFlags)
{
    EngineString keyName;
    if constexpr (!TransferFunction::IsReading())
        keyName = KeyCodeToName(code);
    transfer.Transfer(keyName, name, metaFlags);
    if constexpr (TransferFunction::IsReading())
        code = KeyCodeFromName(keyName.c_str());
}
} // namespace

// The order of these calls is the order of the fields in the data, so reordering them breaks
// existing streams. The running value and rawValue are not stored.
template <class TransferFunction> void InputAxis::Transfer(TransferFunction& transfer)
{
    if constexpr (TransferFunction::IsBuildingTypeTree())
        transfer.SetVersion(3);
    transfer.Transfer(name, "m_Name");
    transfer.Transfer(descriptiveName, "descriptiveName");
    transfer.Transfer(descriptiveNegativeName, "descriptiveNegativeName");
    TransferKeyName(transfer, negativeButton, "negativeButton", 0x800);
    TransferKeyName(transfer, positiveButton, "positiveButton", 0x800);
    TransferKeyName(transfer, altNegativeButton, "altNegativeButton", 0);
    TransferKeyName(transfer, altPositiveButton, "altPositiveButton", 0);
    transfer.Transfer(gravity, "gravity");
    transfer.Transfer(dead, "dead");
    transfer.Transfer(sensitivity, "sensitivity", 0x800);
    transfer.Transfer(snap, "snap");
    transfer.Transfer(invert, "invert");
    // The two flags before this can leave the stream at an odd offset; the padding realigns it for
    // the integers that follow.
    transfer.AlignField();
    transfer.Transfer(type, "type", 0x800);
    transfer.Transfer(axis, "axis");
    transfer.Transfer(joyNum, "joyNum");
}

// ---------------------------------------------------------------------------
// InputManager

bool InputManager::IsAbstractStatic()
{
    return false;
}

void InputManager::RegisterClass()
{
    RegisterClassInputManager();
}

void InputManager::DeclareClass()
{
    // Ties the life of the key name tables to the class: one callback builds them, the other frees
    // them.
    SetClassCallbacks(CLASS_InputManager, &RegisterClassInputManager, &InitializeKeyNameTables, nullptr,
                      &DestroyKeyNameTables);
}

void RegisterClassInputManager()
{
    // The base class has to be on record before a class that derives from it; the check avoids
    // registering it twice.
    if (FindClassRecord(CLASS_GlobalGameManager) == nullptr)
        GlobalGameManager::RegisterClass();
    RegisterObjectClass(CLASS_InputManager, CLASS_GlobalGameManager, "InputManager", int(sizeof(InputManager)),
                        &ProduceObject<InputManager>, false);
}

InputManager* InputManagerInstance()
{
    // Null when no manager is installed, so callers have to check. The cast trusts that the slot
    // holds an InputManager.
    return static_cast<InputManager*>(GetManagerSlotOrNull(kInputManager));
}

InputManager::InputManager(MemLabelId label, ObjectCreationMode mode)
    : GlobalGameManager(label, mode), m_MouseDelta{0, 0, 0}, m_MousePosition{0, 0}, m_CompositionCursorPos{0, 0},
      m_TextFieldInput(false), m_QuitRequested(false)
{
    // GetKey and RecordKeyTransition test bits up to kKeyCodeCount - 1, so the three sets must
    // have this size from the start.
    BitSetResize(m_HeldKeys, kKeyCodeCount, false);
    BitSetResize(m_PressedThisFrame, kKeyCodeCount, false);
    BitSetResize(m_ReleasedThisFrame, kKeyCodeCount, false);
    m_JoystickAxes.resize(kJoystickCount);
    for (auto& row : m_JoystickAxes)
        row.assign(kJoystickAxisCount, 0.0f);
    AddDefaultAxes();
}

InputManager::~InputManager() {}

// Drops held keys, joystick values and axis positions; the axis definitions stay.
void InputManager::CheckConsistency()
{
    ResetInputState();
}

void InputManager::SetDefaults()
{
    // AddDefaultAxes appends and the constructor has already called it; without the clear every
    // default axis would be there twice.
    m_Axes.clear();
    m_CompositionString.clear();
    AddDefaultAxes();
}

void InputManager::AddDefaultAxes()
{
    struct DefaultAxis
    {
        const char* name;
        // Rows with 0 name keys, rows with 1 read the mouse and rows with 2 read a joystick.
        int type;
        const char* positive;
        const char* negative;
        const char* altPositive;
        const char* altNegative;
        float gravity, dead, sensitivity;
        bool snap, invert;
        int axis;
    };
    // Names repeat on purpose of lookup by index: "Horizontal" is first a key axis and later a
    // joystick axis. Gravity and sensitivity of 1000 make a button act like a switch, since at
    // 1/60 s the step is about 16.7 and is clamped to 1 at once.
    static const DefaultAxis kDefaults[] = {
        {"Horizontal", 0, "right", "left", "d", "a", 3, 0.001f, 3, true, false, 0},
        {"Vertical", 0, "up", "down", "w", "s", 3, 0.001f, 3, true, false, 0},
        {"Fire1", 0, "left ctrl", "", "mouse 0", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "left alt", "", "mouse 1", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "left cmd", "", "mouse 2", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "space", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Mouse X", 1, "", "", "", "", 0, 0, 0.1f, false, false, 0},
        {"Mouse Y", 1, "", "", "", "", 0, 0, 0.1f, false, false, 1},
        {"Mouse ScrollWheel", 1, "", "", "", "", 0, 0, 0.1f, false, false, 2},
        {"Horizontal", 2, "", "", "", "", 0, 0.19f, 1, false, false, 0},
        {"Vertical", 2, "", "", "", "", 0, 0.19f, 1, false, true, 1},
        {"Fire1", 0, "joystick button 0", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire2", 0, "joystick button 1", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Fire3", 0, "joystick button 2", "", "", "", 1000, 0.001f, 1000, false, false, 0},
        {"Jump", 0, "joystick button 3", "", "", "", 1000, 0.001f, 1000, false, false, 0},
    };
    for (const DefaultAxis& d : kDefaults)
    {
        InputAxis a;
        a.name = d.name;
        a.type = d.type;
        // Empty names in the table resolve to 0 and leave that button unbound.
        a.positiveButton = KeyCodeFromName(d.positive);
        a.negativeButton = KeyCodeFromName(d.negative);
        a.altPositiveButton = KeyCodeFromName(d.altPositive);
        a.altNegativeButton = KeyCodeFromName(d.altNegative);
        a.gravity = d.gravity;
        a.dead = d.dead;
        a.sensitivity = d.sensitivity;
        a.snap = d.snap;
        a.invert = d.invert;
        a.axis = d.axis;
        m_Axes.push_back(a);
    }
}

void InputManager::RecordKeyTransition(int keyCode, bool down)
{
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return;
    // Read before the held bit changes, because the edges below compare the old state with the new
    // one. A repeated down for a held key therefore sets no new pressed bit.
    const bool held = m_HeldKeys.test(size_t(keyCode));
    if (down && !held)
        BitSetAssignBit(m_PressedThisFrame, size_t(keyCode), true);
    if (!down && held)
        BitSetAssignBit(m_ReleasedThisFrame, size_t(keyCode), true);
    BitSetAssignBit(m_HeldKeys, size_t(keyCode), down);
}

bool InputManager::GetKey(int keyCode) const
{
    if (keyCode < 0 || keyCode >= kKeyCodeCount)
        return false;
    // The pressed bit keeps a key that went down and up within one tick visible until
    // ClearFrameEvents.
    return m_HeldKeys.test(size_t(keyCode)) || m_PressedThisFrame.test(size_t(keyCode));
}

bool InputManager::GetKeyDown(int keyCode) const
{
    // The range checks come first, so an invalid code never reaches the bit set.
    return keyCode >= 0 && keyCode < kKeyCodeCount && m_PressedThisFrame.test(size_t(keyCode));
}

bool InputManager::GetKeyUp(int keyCode) const
{
    return keyCode >= 0 && keyCode < kKeyCodeCount && m_ReleasedThisFrame.test(size_t(keyCode));
}

void InputManager::SetJoystickAxisValue(int row, int column, float value)
{
    // Negative indices are rejected before the casts, which would turn them into huge numbers, and
    // the row is checked before it is used to find the column count.
    if (row < 0 || column < 0 || size_t(row) >= m_JoystickAxes.size() || size_t(column) >= m_JoystickAxes[row].size())
        return;
    m_JoystickAxes[row][column] = value;
}

float InputManager::GetJoystickAxisValue(int row, int column) const
{
    if (row < 0 || column < 0 || size_t(row) >= m_JoystickAxes.size() || size_t(column) >= m_JoystickAxes[row].size())
        return 0.0f;
    return m_JoystickAxes[row][column];
}

void InputManager::UpdateAxes()
{
    UpdateAxes(InputHostDeltaTime());
}

void InputManager::UpdateAxes(float deltaTime)
{
    auto& any = m_JoystickAxes[0];
    // Row 0 is rebuilt here on each update, so a value stored in it directly does not last.
    std::fill(any.begin(), any.end(), 0.0f);
    for (size_t r = 1; r < m_JoystickAxes.size(); ++r)
    {
        const auto& row = m_JoystickAxes[r];
        const size_t columns = std::min(row.size(), any.size());
        // The strongest deflection wins and keeps its sign: 0.3 and -0.8 give -0.8. On a tie the
        // lower-numbered joystick stays.
        for (size_t c = 0; c < columns; ++c)
            if (std::fabs(row[c]) > std::fabs(any[c]))
                any[c] = row[c];
    }
    // Runs after the merge because axes with joystick 0 read row 0.
    for (InputAxis& a : m_Axes)
        a.Update(*this, deltaTime);
}

void InputManager::ClearFrameEvents()
{
    // A resize fills only the bits it adds, so the set is shrunk to nothing first to clear them
    // all. Held keys are left alone and carry over into the next tick.
    BitSetResize(m_PressedThisFrame, 0, false);
    BitSetResize(m_PressedThisFrame, kKeyCodeCount, false);
    BitSetResize(m_ReleasedThisFrame, 0, false);
    BitSetResize(m_ReleasedThisFrame, kKeyCodeCount, false);
    SetMouseDelta(0, 0, 0);
    m_InputString.clear();
}

void InputManager::ResetInputState()
{
    for (InputAxis& a : m_Axes)
        a.value = a.rawValue = 0.0f;
    // Pointers, so that the members themselves are cleared and not copies of them.
    for (dynamic_bitset* bits : {&m_HeldKeys, &m_PressedThisFrame, &m_ReleasedThisFrame})
    {
        BitSetResize(*bits, 0, false);
        BitSetResize(*bits, kKeyCodeCount, false);
    }
    for (auto& row : m_JoystickAxes)
        std::fill(row.begin(), row.end(), 0.0f);
    SetMouseDelta(0, 0, 0);
}

const InputAxis* InputManager::FindAxis(const char* name, int index) const
{
    // The index counts only axes with this name, as it is decremented only after a name match.
    // With the defaults, "Horizontal" at index 1 skips the key axis and finds the joystick one.
    for (const InputAxis& a : m_Axes)
        if (a.name == name && index-- == 0)
            return &a;
    return nullptr;
}

// Only the axis definitions are serialized; keys, joystick values and the mouse are state of the
// running session.
template <class TransferFunction> void InputManager::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if constexpr (TransferFunction::IsRemapping())
        return; // axes hold no references
    else
        transfer.Transfer(m_Axes, "m_Axes", 0x800);
}

RAROD_IMPLEMENT_OBJECT_SERIALIZE(InputManager)
