#pragma once
// The on-screen keyboard that scripts open, as a headless text model: a text
// field in a toolbar above the keyboard (one line) or a text view (several
// lines), with Done and Cancel. The system keyboard's appearance, frame
// changes and the user's typing arrive through the methods below (driven by
// the input script on this machine).
#include "Classes/Rarod/ShellContainers.h"
#include <string>
#include <vector>
#include "Classes/Rarod/GLView.h"

struct KeyboardShowParam
{
    const char* text;        // UTF-8, may be null
    const char* placeholder; // UTF-8
    int keyboardType;
    int autocorrectionType;
    int keyboardAppearance;
    bool multiline;
    bool secure;
};

// A text input (text field or text view) as state.
class KeyboardTextInput : public ShellView
{
public:
    KeyboardTextInput(const ShellRect& frame, float fontSize) : ShellView(frame), fontSize(fontSize) {}
    std::string text, placeholder;
    float fontSize;
    int borderStyle = 0, clearButtonMode = 0;
    int keyboardType = 0, autocorrectionType = 0, keyboardAppearance = 0, returnKeyType = 0;
    bool secureTextEntry = false;
    bool firstResponder = false;
};

struct ToolbarItem
{
    enum Kind { kDone, kCancel, kCustomView } kind;
    ShellView* customView;
};

class KeyboardToolbar : public ShellView
{
public:
    explicit KeyboardToolbar(const ShellRect& frame) : ShellView(frame) {}
    const shell_vector<ToolbarItem>* items = nullptr;
};

// A keyboard notification: user info is the keyboard's end frame (in window
// coordinates, which are the Rarod view's here).
struct KeyboardNotification
{
    bool hasUserInfo = true;
    ShellRect endFrame;
};

class KeyboardDelegate
{
public:
    static void Initialize();
    static KeyboardDelegate* Instance();
    static KeyboardDelegate* InstanceIfAny();
    static void Destroy();
    static void StartReorientation();
    static void FinishReorientation();

    KeyboardDelegate();
    ~KeyboardDelegate();

    void Show(const KeyboardShowParam& param);
    void ShowUI();
    void Hide();
    std::string GetText() const;
    void SetText(const std::string& text);
    bool IsActive() const { return m_Active; }
    bool IsDone() const { return m_Done; }
    bool WasCanceled() const { return m_Canceled; }
    void SetInputHidden(bool flag);
    void UpdateInputHidden();
    void PositionInput(const ShellRect& keyboard, float x, float y);

    bool TextFieldShouldReturn();
    void TextInputDone();
    void TextInputCancel();
    void KeyboardDidShow(const KeyboardNotification* notification);
    void KeyboardWillHide(const KeyboardNotification* notification);
    void KeyboardDidChangeFrame(const KeyboardNotification* notification);

    // The user typing into the input in use.
    void InsertText(const std::string& text);

    KeyboardTextInput* TextView() { return m_TextView; }
    KeyboardTextInput* TextField() { return m_TextField; }
    KeyboardTextInput* InputInUse() { return m_InputView; }
    KeyboardToolbar* Toolbar() { return m_Toolbar; }
    bool Multiline() const { return m_Multiline; }
    bool InputHidden() const { return m_InputHidden; }

private:
    KeyboardTextInput* m_TextView;
    KeyboardTextInput* m_TextField;
    KeyboardTextInput* m_InputView = nullptr;
    KeyboardToolbar* m_Toolbar;
    shell_vector<ToolbarItem> m_ViewToolbarItems;
    shell_vector<ToolbarItem> m_FieldToolbarItems;
    std::string m_InitialText;
    int m_KeyboardType = 0;
    bool m_InputHidden = false;
    bool m_Multiline = false;
    bool m_Active = false;
    bool m_Done = false;
    bool m_Canceled = false;
    int m_Observers[3] = {0, 0, 0};
};

// The engine's keyboard functions.
void ShellShowKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder);
void ShellHideKeyboard();
void ShellKeyboardText(std::string& out);
bool ShellKeyboardDone();
// The recorded input script's typing and finishing, as the keyboard's own
// handlers take them; nothing happens while no keyboard is shown.
void ShellKeyboardTyped(const std::string& text);
void ShellKeyboardFinished();
