#pragma once
// System alerts, kept as state: the alerts on screen (the latest on top),
// their texts and buttons. A button is pressed by the recorded input script
// ("alert <button>") or by a test; the press closes the top alert and tells
// its delegate. Button 0 is the cancel button, the others follow it.
// Main thread.
#include <string>
#include <vector>

class ShellAlertView;

class ShellAlertViewDelegate
{
  public:
    virtual ~ShellAlertViewDelegate() {}
    virtual void alertViewClickedButtonAtIndex(ShellAlertView* alert, int index) = 0;
};

class ShellAlertView
{
  public:
    std::string title;
    std::string message;
    std::vector<std::string> buttons; // the cancel button first
    ShellAlertViewDelegate* delegate = nullptr;
};

// Shows an alert; answers it (owned by the alert list until pressed).
ShellAlertView* ShowShellAlert(const std::string& title, const std::string& message, const std::string& cancelButton,
                               const std::vector<std::string>& otherButtons, ShellAlertViewDelegate* delegate);
// The alerts on screen, oldest first.
const std::vector<ShellAlertView*>& ShellAlertsShowing();
// Every alert shown since the last clear (copies), for tests and logs.
const std::vector<ShellAlertView>& ShellAlertsShown();
// Presses the button of the top alert; false when no alert shows or it has
// no such button.
bool PressShellAlertButton(int index);
// Drops every alert without telling their delegates (tests).
void ClearShellAlerts();
