#pragma once
#include <string>

// The addresses of the build.
struct MakerAddresses
{
    std::string privacyPolicy = "http://www.torvenic.com/privacy.htm";
    std::string website = "http://www.torvenic.com/";
    std::string socialNetwork = "https://www.facebook.com/";
    std::string socialPageId = "torvenic";
};
MakerAddresses& MakerServiceAddresses();
// The website joined with "data/GlowMarten/GlowMarten_marker.pdf".
std::string PrintableTargetAddress();
