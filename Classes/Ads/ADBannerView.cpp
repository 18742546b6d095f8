/*
 * Keeps a banner as plain state: an identifier string and a frame whose size follows it. The
 * constructor takes the portrait identifier from a pair chosen by the framework flag and the
 * system version, and the setter turns its text into a size. The class lookup and the pair read
 * the same flag, so clearing it makes the lookup give null and the pair hold nulls.
 */
#include "Classes/Ads/ADBannerView.h"
#include <cstring>
#include "Classes/Platform/SystemVersion.h"

const char* const ADBannerContentSizeIdentifierPortrait = "ADBannerContentSizeIdentifierPortrait";
const char* const ADBannerContentSizeIdentifierLandscape = "ADBannerContentSizeIdentifierLandscape";
const char* const ADBannerContentSizeIdentifier320x50 = "ADBannerContentSizeIdentifier320x50";
const char* const ADBannerContentSizeIdentifier480x32 = "ADBannerContentSizeIdentifier480x32";

namespace
{
bool g_AdFrameworkPresent = true;

bool Same(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && std::strcmp(a, b) == 0;
}

ShellSize SizeFromIdentifier(const char* identifier)
{
    return ADBannerView::SizeFromBannerContentSizeIdentifier(identifier);
}

const ADBannerViewClass kBannerClass = {&SizeFromIdentifier};
} // namespace

ADBannerView::ADBannerView() : ShellView(ShellRect{})
{
    SetCurrentContentSizeIdentifier(BannerContentSizeIdentifiers().portrait);
}

void ADBannerView::SetCurrentContentSizeIdentifier(const char* identifier)
{
    if (identifier == nullptr)
    {
        // Null drops the identifier but leaves the frame at its last size.
        m_ContentSizeIdentifier.reset();
        return;
    }
    m_ContentSizeIdentifier = identifier;
    const ShellSize size = SizeFromBannerContentSizeIdentifier(identifier);
    // An unknown identifier is still stored, but its zero size is not applied: a frame at 480 x 32
    // stays 480 x 32.
    if (size.width > 0 && size.height > 0)
    {
        frame.width = size.width;
        frame.height = size.height;
    }
}

const char* ADBannerView::CurrentContentSizeIdentifier() const
{
    // The pointer reaches into the stored string, so setting another identifier or destroying the
    // banner ends its validity.
    return m_ContentSizeIdentifier ? m_ContentSizeIdentifier->c_str() : nullptr;
}

ShellSize ADBannerView::SizeFromBannerContentSizeIdentifier(const char* identifier)
{
    if (Same(identifier, ADBannerContentSizeIdentifierPortrait) ||
        Same(identifier, ADBannerContentSizeIdentifier320x50))
        return ShellSize{320, 50};
    if (Same(identifier, ADBannerContentSizeIdentifierLandscape) ||
        Same(identifier, ADBannerContentSizeIdentifier480x32))
        return ShellSize{480, 32};
    return ShellSize{0, 0};
}

const ADBannerViewClass* LookUpAdClass(const char* name)
{
    if (g_AdFrameworkPresent && Same(name, "ADBannerView"))
        return &kBannerClass;
    return nullptr;
}

void SetAdFrameworkPresent(bool present)
{
    g_AdFrameworkPresent = present;
}

bool AdFrameworkPresent()
{
    return g_AdFrameworkPresent;
}

const BannerContentSizeIdentifierPair& BannerContentSizeIdentifiers()
{
    // Filled for the system as it is; a different system (in tests) refills it.
    static BannerContentSizeIdentifierPair pair;
    static int filledFor = -1;
    const bool present = AdFrameworkPresent();
    const bool modern = ShellIsOSVersionAtLeast(4, 2);
    // Bit 0 is the framework, bit 1 is system 4.2 or later: present on an older system gives 1,
    // present on a newer one 3. The initial -1 equals none of these, so the first call fills the
    // pair.
    const int system = (present ? 1 : 0) | (modern ? 2 : 0);
    if (filledFor != system)
    {
        filledFor = system;
        if (!present)
            pair = BannerContentSizeIdentifierPair();
        else if (modern)
            pair = BannerContentSizeIdentifierPair{ADBannerContentSizeIdentifierPortrait,
                                                   ADBannerContentSizeIdentifierLandscape};
        else
            pair = BannerContentSizeIdentifierPair{ADBannerContentSizeIdentifier320x50,
                                                   ADBannerContentSizeIdentifier480x32};
    }
    return pair;
}
