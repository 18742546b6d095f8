#pragma once
// The engine's global input state: key and button states of one frame (one
// key code numbers keyboard keys, mouse buttons and joystick buttons), the
// mouse position and movement, the joystick axis table and the named virtual
// axes that turn keys, mouse movement or joystick axes into smoothed values.
//
// Key codes: 8..322 keyboard keys, 323 + n mouse button n, 330 + 20 * j + b
// joystick j (0 = any joystick) button b. Every state is one bit of a
// 570-bit set.
#include <map>
#include <vector>
#include "Runtime/Allocator/STLAllocator.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/BitSet.h"
#include "Runtime/Utilities/EngineString.h"

enum
{
    kKeyCodeCount = 570,
    kMouseButtonKeyBase = 323,
    kJoystickButtonKeyBase = 330,
    kJoystickCount = 12, // row 0 is "any joystick"
    kJoystickAxisCount = 20,
    kJoystickButtonCount = 20
};

enum InputAxisType
{
    kAxisKeyOrMouseButton = 0,
    kAxisMouseMovement = 1,
    kAxisJoystickAxis = 2
};

class InputManager;

class InputAxis
{
  public:
    InputAxis();
    virtual ~InputAxis() {}
    // One frame of smoothing with the time manager's delta time.
    virtual void Update(InputManager& input, float deltaTime);

    static const char* GetTypeString() { return "InputAxis"; }
    static constexpr bool MightContainPPtr() { return false; }
    template <class TransferFunction> void Transfer(TransferFunction& transfer);

    EngineString name;
    EngineString descriptiveName;
    EngineString descriptiveNegativeName;
    int positiveButton;
    int negativeButton;
    int altPositiveButton;
    int altNegativeButton;
    int joyNum;
    int type;
    float value;
    float rawValue;
    int axis;
    float gravity;
    float dead;
    float sensitivity;
    bool snap;
    bool invert;
};

class InputManager : public GlobalGameManager
{
    RAROD_DECLARE_CLASS(InputManager, GlobalGameManager)
    RAROD_DECLARE_OBJECT_SERIALIZE()
  public:
    typedef std::vector<InputAxis, stl_allocator<InputAxis, kMemManagerId>> Axes;

    InputManager(MemLabelId label, ObjectCreationMode mode);
    ~InputManager() override;

    void CheckConsistency() override;
    void SetDefaults() override;

    void RecordKeyTransition(int keyCode, bool down);
    // Held now, or pressed during this frame.
    bool GetKey(int keyCode) const;
    bool GetKeyDown(int keyCode) const;
    bool GetKeyUp(int keyCode) const;
    bool GetMouseButton(int button) const { return GetKey(kMouseButtonKeyBase + button); }
    bool GetMouseButtonDown(int button) const { return GetKeyDown(kMouseButtonKeyBase + button); }

    // Rows of 12 or more and columns of 20 or more are ignored / read as 0.
    void SetJoystickAxisValue(int row, int column, float value);
    float GetJoystickAxisValue(int row, int column) const;

    // Per frame: row 0 of the joystick table, then every axis in list order.
    // The parameterless form takes the delta time from the host's time source.
    void UpdateAxes();
    void UpdateAxes(float deltaTime);
    void ClearFrameEvents();
    void ResetInputState();

    // The index-th axis of that name (axes may share a name), or null.
    const InputAxis* FindAxis(const char* name, int index = 0) const;

    Axes& GetAxes() { return m_Axes; }
    const Axes& GetAxes() const { return m_Axes; }

    // x, y movement; z is the scroll wheel.
    const float* GetMouseDelta() const { return m_MouseDelta; }
    void SetMouseDelta(float x, float y, float scroll)
    {
        m_MouseDelta[0] = x;
        m_MouseDelta[1] = y;
        m_MouseDelta[2] = scroll;
    }
    const float* GetMousePosition() const { return m_MousePosition; }
    void SetMousePosition(float x, float y)
    {
        m_MousePosition[0] = x;
        m_MousePosition[1] = y;
    }

    EngineString& GetInputString() { return m_InputString; }
    EngineString& GetCompositionString() { return m_CompositionString; }
    const float* GetCompositionCursorPos() const { return m_CompositionCursorPos; }
    void SetCompositionCursorPos(float x, float y)
    {
        m_CompositionCursorPos[0] = x;
        m_CompositionCursorPos[1] = y;
    }
    bool IsTextFieldInput() const { return m_TextFieldInput; }
    void SetTextFieldInput(bool on) { m_TextFieldInput = on; }
    bool ShouldQuit() const { return m_QuitRequested; }
    void SetShouldQuit(bool quit) { m_QuitRequested = quit; }

    const dynamic_bitset& GetHeldKeys() const { return m_HeldKeys; }
    const dynamic_bitset& GetPressedKeys() const { return m_PressedThisFrame; }
    const dynamic_bitset& GetReleasedKeys() const { return m_ReleasedThisFrame; }

  private:
    void AddDefaultAxes();

    Axes m_Axes;
    dynamic_bitset m_HeldKeys;
    dynamic_bitset m_PressedThisFrame;
    dynamic_bitset m_ReleasedThisFrame;
    float m_MouseDelta[3];
    float m_MousePosition[2];
    std::vector<std::vector<float, stl_allocator<float, kMemManagerId>>,
                stl_allocator<std::vector<float, stl_allocator<float, kMemManagerId>>, kMemManagerId>>
        m_JoystickAxes;
    EngineString m_InputString;
    EngineString m_CompositionString;
    float m_CompositionCursorPos[2];
    bool m_TextFieldInput;
    bool m_QuitRequested;
};

// Global manager slot 1; null before the global managers exist.
InputManager* InputManagerInstance();

// Registers class 13 "InputManager" (base GlobalGameManager) with its factory.
// InputManager::DeclareClass enters it with the key-name tables made at class
// initialisation and released at class clean-up.
void RegisterClassInputManager();

// The key-name maps (made by class initialisation; made on first use when the
// class was not initialised, so lookups never fail for lack of tables).
void InitializeKeyNameTables();
void DestroyKeyNameTables();
// Builds the name -> code map from the code -> name map, walking codes in
// ascending order, so a name entered twice keeps the higher code.
typedef std::map<int, EngineString, std::less<int>, stl_allocator<std::pair<const int, EngineString>, kMemUtilityId>>
    KeyCodeToNameMap;
typedef std::map<EngineString, int, std::less<EngineString>,
                 stl_allocator<std::pair<const EngineString, int>, kMemUtilityId>>
    KeyNameToCodeMap;
void FillNameToKeyCodeMap(const KeyCodeToNameMap& codesToNames, KeyNameToCodeMap& namesToCodes);
// 0 for a name not in the table (names are case-sensitive).
int KeyCodeFromName(const char* name);
// The empty name for a code without one.
const char* KeyCodeToName(int keyCode);
