/*
 * Keeps two lists: the heap alerts still on screen, which a press or a clear deletes, and value
 * copies of every alert since the last clear, which outlive a press.
 */
#include "Classes/UI/AlertView.h"
#include <memory>

namespace
{
std::vector<ShellAlertView*> g_Showing;
std::vector<ShellAlertView> g_Shown;
} // namespace

ShellAlertView* ShowShellAlert(const std::string& title, const std::string& message, const std::string& cancelButton,
                               const std::vector<std::string>& otherButtons, ShellAlertViewDelegate* delegate)
{
    ShellAlertView* alert = new ShellAlertView();
    alert->title = title;
    alert->message = message;
    alert->buttons.push_back(cancelButton);
    alert->buttons.insert(alert->buttons.end(), otherButtons.begin(), otherButtons.end());
    alert->delegate = delegate;
    g_Showing.push_back(alert);
    g_Shown.push_back(*alert);
    return alert;
}

const std::vector<ShellAlertView*>& ShellAlertsShowing()
{
    return g_Showing;
}

const std::vector<ShellAlertView>& ShellAlertsShown()
{
    return g_Shown;
}

bool PressShellAlertButton(int index)
{
    if (g_Showing.empty())
        return false;
    ShellAlertView* top = g_Showing.back();
    if (index < 0 || size_t(index) >= top->buttons.size())
        return false;
    // The alert leaves the list before its delegate runs, so the callback may show another alert
    // or clear them all without freeing this one. The unique_ptr deletes it on return, so the
    // delegate must not keep the pointer.
    g_Showing.pop_back();
    std::unique_ptr<ShellAlertView> alert(top);
    if (alert->delegate != nullptr)
        alert->delegate->alertViewClickedButtonAtIndex(alert.get(), index);
    return true;
}

void ClearShellAlerts()
{
    for (ShellAlertView* alert : g_Showing)
        delete alert;
    g_Showing.clear();
    g_Shown.clear();
}
