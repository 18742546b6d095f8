/*
 * Runs one text input session at a time on a single KeyboardDelegate. Show fills the text field or
 * the text view and posts ShowUI to the main queue; keyboard notifications then place the input
 * and the toolbar, and Done, Cancel, return or Hide ends the session by setting m_Done. The free
 * functions let a caller open a session, poll for its end and read the text, which stays readable
 * after the keyboard has gone. m_InputView is null until the first Show, and the notification
 * handlers do nothing until then.
 */
#include "Classes/UI/Keyboard.h"

#include "Classes/Rarod/DisplayManager.h"
#include "Classes/Rarod/RarodView.h"
#include "Classes/Platform/MainQueue.h"
#include "Classes/Platform/NotificationCenter.h"
#include "Classes/Platform/RunLoop.h"
#include "Classes/Rarod/ShellScreenManager.h"
#include "Classes/Rarod/ShellService.h"
#include "Classes/UI/SystemUI.h"
#include "Runtime/Allocator/MemoryManager.h"
#include "Runtime/Utilities/LogAssert.h"

namespace
{
KeyboardDelegate* g_Keyboard = nullptr;
const float kToolbarHeight = 48;
const int kReturnKeyDone = 9;
// The shell-wide input-hiding setting: nothing in this system turns it on.
const bool kHideInputOnly = false;

// The platform's keyboard events, for whichever keyboard there is when they come.
struct KeyboardEvents : ShellTextInputTarget
{
    void TextTyped(const std::string& text) override { ShellKeyboardTyped(text); }
    void TextFinished() override { ShellKeyboardFinished(); }
};
// Has static lifetime, and the KeyboardDelegate destructor leaves it registered: with no keyboard,
// both calls find no instance and do nothing.
KeyboardEvents g_KeyboardEvents;
} // namespace

KeyboardDelegate::KeyboardDelegate()
{
    // g_Keyboard is assigned only after this constructor returns, so it is still null while the
    // first instance is being built.
    if (g_Keyboard)
        AssertString("You can have only one instance of KeyboardDelegate");
    SetShellTextInputTarget(&g_KeyboardEvents);
    m_TextView = RAROD_NEW(KeyboardTextInput, kMemDefault, ShellRect{0, 480, 480, 30}, 18.0f);
    m_TextView->hidden = true;
    m_TextField = RAROD_NEW(KeyboardTextInput, kMemDefault, ShellRect{0, 0, 120, 30}, 20.0f);
    m_TextField->borderStyle = 3;     // rounded rectangle
    m_TextField->clearButtonMode = 1; // while editing
    m_Toolbar = RAROD_NEW(KeyboardToolbar, kMemDefault, ShellRect{0, 160, 320, 64});
    m_Toolbar->hidden = true;
    m_ViewToolbarItems = {ToolbarItem{ToolbarItem::kDone, nullptr}, ToolbarItem{ToolbarItem::kCancel, nullptr}};
    // The text field lives inside the toolbar as a custom item, so ShowUI adds just the toolbar
    // for one-line input but has to add the text view separately.
    m_FieldToolbarItems = {ToolbarItem{ToolbarItem::kCustomView, m_TextField},
                           ToolbarItem{ToolbarItem::kDone, nullptr}, ToolbarItem{ToolbarItem::kCancel, nullptr}};
    m_Observers[0] = ShellAddObserver("UIKeyboardDidShowNotification", [this](const std::string&, const void* o) {
        KeyboardDidShow((const KeyboardNotification*)o);
    });
    m_Observers[1] = ShellAddObserver("UIKeyboardWillHideNotification", [this](const std::string&, const void* o) {
        KeyboardWillHide((const KeyboardNotification*)o);
    });
    m_Observers[2] = ShellAddObserver("UIKeyboardDidChangeFrameNotification",
                                      [this](const std::string&, const void* o) {
                                          KeyboardDidChangeFrame((const KeyboardNotification*)o);
                                      });
}

KeyboardDelegate::~KeyboardDelegate()
{
    // The observers capture this, so they are removed first; one left behind would call into a
    // freed object.
    for (int token : m_Observers)
        ShellRemoveObserver(token);
    RAROD_DELETE(m_TextView, kMemDefault);
    RAROD_DELETE(m_TextField, kMemDefault);
    RAROD_DELETE(m_Toolbar, kMemDefault);
}

void KeyboardDelegate::Initialize()
{
    if (g_Keyboard)
    {
        AssertString("[KeyboardDelegate Initialize] called after creating keyboard");
        return;
    }
    g_Keyboard = RAROD_NEW(KeyboardDelegate, kMemDefault);
}

KeyboardDelegate* KeyboardDelegate::Instance()
{
    if (!g_Keyboard)
        g_Keyboard = RAROD_NEW(KeyboardDelegate, kMemDefault);
    return g_Keyboard;
}

KeyboardDelegate* KeyboardDelegate::InstanceIfAny()
{
    return g_Keyboard;
}

void KeyboardDelegate::Destroy()
{
    // The global is cleared before the delete, so anything that looks up the instance during
    // destruction finds none.
    KeyboardDelegate* keyboard = g_Keyboard;
    g_Keyboard = nullptr;
    RAROD_DELETE(keyboard, kMemDefault);
}

void KeyboardDelegate::Show(const KeyboardShowParam& param)
{
    // A session still open is ended first. That sets m_Done, which is reset further down for the
    // new session.
    if (m_Active)
        Hide();
    // Kept apart from the input's own text, because GetText returns it after a cancel.
    m_InitialText = param.text ? param.text : "";
    m_Multiline = param.multiline;
    KeyboardTextInput* input = m_Multiline ? m_TextView : m_TextField;
    if (!m_Multiline)
        m_TextField->placeholder = param.placeholder ? param.placeholder : "";
    input->text = m_InitialText;
    input->keyboardType = param.keyboardType;
    input->autocorrectionType = param.autocorrectionType;
    input->secureTextEntry = param.secure;
    input->keyboardAppearance = param.keyboardAppearance;
    m_KeyboardType = param.keyboardType;

    m_InputView = input;
    m_Toolbar->items = m_Multiline ? &m_ViewToolbarItems : &m_FieldToolbarItems;

    // SetInputHidden reads m_Multiline and m_KeyboardType, so both must be set before this call.
    SetInputHidden(kHideInputOnly);
    m_TextField->returnKeyType = m_InputHidden ? kReturnKeyDone : 0;

    m_Done = false;
    m_Canceled = false;
    // Active from here on, before the keyboard is up, so text typed in the meantime is already
    // accepted.
    m_Active = true;
    // The keyboard comes up on a later turn of the main loop; the engine never waits.
    ShellMainQueuePost([this]() {
        // Destroy may have run before this turn of the loop, so the pointer is compared with the
        // current instance before it is used.
        if (g_Keyboard == this)
            ShowUI();
    });
}

void KeyboardDelegate::ShowUI()
{
    // Without a view the input still takes the focus. The views normally go in hidden and appear
    // when PositionInput learns the keyboard's frame.
    if (RarodView* view = ShellRarodView())
    {
        view->AddSubview(m_Toolbar);
        if (m_Multiline)
            view->AddSubview(m_TextView);
    }
    if (m_InputView)
        m_InputView->firstResponder = true;
}

void KeyboardDelegate::Hide()
{
    // Ends the session without waiting for the system's notification; null is fine because the
    // handler doesn't read its argument.
    KeyboardWillHide(nullptr);
    if (m_InputView)
        m_InputView->firstResponder = false;
    if (m_Multiline)
        m_TextView->RemoveFromSuperview();
    m_Toolbar->RemoveFromSuperview();
    m_Done = true;
}

std::string KeyboardDelegate::GetText() const
{
    // Opened with "Bob" and edited to "Bobby", a cancelled session still gives "Bob".
    if (m_Canceled)
        return m_InitialText;
    return m_Multiline ? m_TextView->text : m_TextField->text;
}

void KeyboardDelegate::SetText(const std::string& text)
{
    if (m_InputView)
        m_InputView->text = text;
}

void KeyboardDelegate::InsertText(const std::string& text)
{
    // Appends, unlike SetText, which replaces the whole text, and needs an active session.
    if (m_InputView && m_Active)
        m_InputView->text += text;
}

void KeyboardDelegate::SetInputHidden(bool flag)
{
    // Hiding is granted only to one-line input with these keyboard types; otherwise the flag is
    // ignored.
    const bool simpleType = m_KeyboardType == 0 || m_KeyboardType == 1 || m_KeyboardType == 2 ||
                            m_KeyboardType == 3 || m_KeyboardType == 7;
    m_InputHidden = flag && !m_Multiline && simpleType;
}

void KeyboardDelegate::UpdateInputHidden()
{
    m_TextField->returnKeyType = m_InputHidden ? kReturnKeyDone : 0;
    m_Toolbar->hidden = m_InputHidden;
}

void KeyboardDelegate::PositionInput(const ShellRect& keyboard, float, float y)
{
    if (m_Multiline)
    {
        // y is the keyboard's top edge and everything stacks upwards from it. With y = 264 the
        // toolbar starts at 216, and the text view above it at 116 when 100 high, or at 141 when
        // 75 high.
        m_Toolbar->frame = ShellRect{0, y - kToolbarHeight, keyboard.width, kToolbarHeight};
        const float height = ShellService<ShellScreenManager>().DotsPerInch() > 300 ? 75 : 100;
        m_TextView->frame = ShellRect{0, y - kToolbarHeight - height, keyboard.width, height};
        m_TextView->hidden = false;
    }
    else
    {
        // A visible status bar moves the toolbar up by its height: y = 264 and a bar of 20 put it
        // at 196. The height is 0 while the bar is hidden.
        const float statusBar = (float)(int)StatusBar().FrameHeight();
        m_Toolbar->frame = ShellRect{0, y - kToolbarHeight - statusBar, keyboard.width, kToolbarHeight};
        // Only the width is set, since the toolbar holds the field: a 320 wide keyboard leaves
        // 166.
        m_TextField->frame.width = keyboard.width - 54 - 100;
    }
    UpdateInputHidden();
}

bool KeyboardDelegate::TextFieldShouldReturn()
{
    Hide();
    return true;
}

void KeyboardDelegate::TextInputDone()
{
    Hide();
}

void KeyboardDelegate::TextInputCancel()
{
    // This flag is all that separates Cancel from Done. Hide doesn't touch it, and the next Show
    // clears it.
    m_Canceled = true;
    Hide();
}

void KeyboardDelegate::KeyboardDidShow(const KeyboardNotification* notification)
{
    // Without user info there is no end frame to place the input by.
    if (!notification || !notification->hasUserInfo || !m_InputView)
        return;
    const ShellRect r = notification->endFrame;
    PositionInput(r, r.x, r.y);
    m_Active = true;
}

void KeyboardDelegate::KeyboardDidChangeFrame(const KeyboardNotification* notification)
{
    if (!notification || !notification->hasUserInfo || !m_InputView)
        return;
    m_Active = true;
    const ShellRect r = notification->endFrame;
    RarodView* view = ShellRarodView();
    const float viewHeight = view ? view->BoundsHeight() : 0;
    // In a view 480 high, a top edge at 480 means the keyboard is gone, while 264 moves the input.
    // With no view the height is 0, so any y from 0 up counts as gone. m_Done isn't set here, so
    // the session isn't reported as finished.
    if (r.y >= viewHeight)
    {
        // The keyboard left the screen.
        m_Active = false;
        m_Toolbar->hidden = true;
        m_TextView->hidden = true;
    }
    else
        PositionInput(r, r.x, r.y);
}

void KeyboardDelegate::KeyboardWillHide(const KeyboardNotification*)
{
    if (!m_InputView)
        return;
    m_Toolbar->hidden = true;
    m_TextView->hidden = true;
    m_Active = false;
}

void KeyboardDelegate::StartReorientation()
{
    KeyboardDelegate* k = g_Keyboard;
    // Both reorientation steps skip an inactive session, so a rotation can't bring back a toolbar
    // that was already put away.
    if (!k || !k->m_Active)
        return;
    if (k->m_Multiline)
        k->m_TextView->hidden = true;
    k->m_Toolbar->hidden = true;
}

void KeyboardDelegate::FinishReorientation()
{
    KeyboardDelegate* k = g_Keyboard;
    if (!k || !k->m_Active)
        return;
    if (k->m_Multiline)
        k->m_TextView->hidden = false;
    k->m_Toolbar->hidden = false;
    if (k->m_InputView)
    {
        k->m_InputView->firstResponder = false;
        k->m_InputView->firstResponder = true;
    }
}

void ShellShowKeyboard(int keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                       const char* text, const char* placeholder)
{
    // The values follow the member order of KeyboardShowParam; swapping multiline and secure there
    // would still compile and mix them up here. Autocorrection is inverted: on gives 0, off gives
    // 1.
    KeyboardShowParam param{text, placeholder, keyboardType, autocorrection ? 0 : 1, alert ? 1 : 0, multiline,
                            secure};
    KeyboardDelegate::Instance()->Show(param);
}

void ShellHideKeyboard()
{
    // InstanceIfAny rather than Instance, so that hiding doesn't create a keyboard.
    if (KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfAny())
        keyboard->Hide();
}

void ShellKeyboardText(std::string& out)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfAny();
    out = keyboard ? keyboard->GetText() : std::string();
}

bool ShellKeyboardDone()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfAny();
    return keyboard && keyboard->IsDone();
}

void ShellKeyboardTyped(const std::string& text)
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfAny();
    // Input that arrives after the session has ended is dropped, which keeps the finished text as
    // it was.
    if (keyboard != nullptr && keyboard->IsActive() && !keyboard->IsDone())
        keyboard->SetText(text);
}

void ShellKeyboardFinished()
{
    KeyboardDelegate* keyboard = KeyboardDelegate::InstanceIfAny();
    if (keyboard != nullptr && keyboard->IsActive() && !keyboard->IsDone())
        keyboard->TextInputDone();
}
