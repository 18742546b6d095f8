/*
 * Keeps one changeable set of addresses, made on the first call.
 */
#include "Classes/banners/MakerAddresses.h"

MakerAddresses& MakerServiceAddresses()
{
    static MakerAddresses addresses;
    return addresses;
}

std::string PrintableTargetAddress()
{
    return MakerServiceAddresses().website + "data/GlowMarten/GlowMarten_marker.pdf";
}
