/*
 * Holds the single status bar state and at most one activity indicator, created on show and
 * deleted on hide. The parent is remembered for centring, so it must outlive the indicator.
 */
#include "Classes/UI/SystemUI.h"

#include "Classes/Platform/Screens.h"
#include "Runtime/Allocator/MemoryManager.h"

namespace
{
ActivityIndicator* g_Indicator = nullptr;
ShellView* g_IndicatorParent = nullptr;
} // namespace

ShellStatusBar& StatusBar()
{
    static ShellStatusBar bar;
    return bar;
}

ActivityIndicator::ActivityIndicator(int style_) : ShellView(ShellRect{0, 0, 37, 37}), style(style_) {}

ActivityIndicator* ActivityIndicator::Instance()
{
    return g_Indicator;
}

void ActivityIndicator::LayoutSubviews()
{
    if (!g_IndicatorParent)
        return;
    centerX = g_IndicatorParent->BoundsWidth() / 2;
    centerY = g_IndicatorParent->BoundsHeight() / 2;
}

void ShowActivityIndicator(ShellView* parent, int style)
{
    // While one indicator shows, further calls are ignored, even with another parent or style. A
    // negative style shows none.
    if (g_Indicator || style < 0 || !parent)
        return;
    g_Indicator = RAROD_NEW(ActivityIndicator, kMemDefault, style);
    g_Indicator->SetContentScaleFactor(MainScreen()->scale);
    // Set before LayoutSubviews, which centres on it: a 320 by 480 parent gives 160, 240.
    g_IndicatorParent = parent;
    parent->AddSubview(g_Indicator);
    g_Indicator->animating = true;
    g_Indicator->LayoutSubviews();
}

void HideActivityIndicator()
{
    if (!g_Indicator)
        return;
    g_Indicator->animating = false;
    g_Indicator->RemoveFromSuperview();
    RAROD_DELETE(g_Indicator, kMemDefault);
    g_Indicator = nullptr;
    g_IndicatorParent = nullptr;
}
