/*
 * Answers questions about the machine by asking the platform anew on each call, with no results
 * kept between calls. Network answers are derived from one set of reachability flags, though the
 * two public tests apply different rules to them. The rules for network status and Game Center
 * support take their input as arguments, and thin wrappers feed them this device's values.
 */
#include "Classes/banners/Device.h"
#include <ifaddrs.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netpacket/packet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdio>
#include <cstring>
#include <set>
#include "Classes/Platform/SystemVersion.h"
#include "Platform/LocalGameCenter.h"
#include "Platform/SystemInfo.h"

int NetworkStatusFromFlags(bool flagsRead, uint32_t flags)
{
    if (!flagsRead || !(flags & kReachabilityReachable))
        return 0;
    // Tested before the connection-required flag, so a cellular route gives 2 even when a
    // connection must still be made.
    if (flags & kReachabilityIsWWAN)
        return 2;
    if (!(flags & kReachabilityConnectionRequired))
        return 1;
    // A connection that comes up by itself counts as reachable. Reachable, required and on-demand
    // together give 1; adding intervention-required gives 0.
    if ((flags & (kReachabilityConnectionOnDemand | kReachabilityConnectionOnTraffic)) &&
        !(flags & kReachabilityInterventionRequired))
        return 1;
    return 0;
}

int NetworkStatus()
{
    uint32_t flags = 0;
    const bool read = ReadReachabilityFlags(flags);
    return NetworkStatusFromFlags(read, flags);
}

bool GameCenterPlayerTypeAvailable()
{
    return LocalGameCenterSupported();
}

std::string Device::platform()
{
    return DeviceModelString();
}

// Stricter than NetworkStatus: a route that still needs a connection is refused here, even one
// made on demand or over cellular.
bool Device::connectedToNetwork()
{
    uint32_t flags = 0;
    if (!ReadReachabilityFlags(flags))
        return false;
    return (flags & kReachabilityReachable) && !(flags & kReachabilityConnectionRequired);
}

void Device::disableDisplayDim(bool disable)
{
    // The argument is inverted, because the platform call enables the timer that dims the screen.
    SetIdleTimerEnabled(!disable);
}

bool GameCenterSupportedOnModel(const std::string& model)
{
    if (!GameCenterPlayerTypeAvailable() || !ShellIsOSVersionAtLeast(4, 1))
        return false;
    // Only these exact models are excluded, so an unknown or newer model string passes.
    static const std::set<std::string> kFirstModels = {"iPhone1,1", "iPhone1,2", "iPod1,1"};
    return kFirstModels.count(model) == 0;
}

bool Device::isGameCenterSupportEnabled()
{
    return GameCenterSupportedOnModel(platform());
}

// Works in two passes over one interface list: the first picks the interface name, the second
// formats the address of the entry with that name.
std::string Device::getWiFiMacAddress()
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return std::string();
    // "en0": the first Ethernet interface that is not loopback.
    std::string en0;
    for (struct ifaddrs* entry = list; entry != nullptr && en0.empty(); entry = entry->ifa_next)
    {
        // An entry may have no address, so the null test has to come before its family is read.
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || (entry->ifa_flags & IFF_LOOPBACK))
            continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype == ARPHRD_ETHER)
            en0 = entry->ifa_name;
    }
    std::string address;
    for (struct ifaddrs* entry = list; entry != nullptr && !en0.empty(); entry = entry->ifa_next)
    {
        if (entry->ifa_addr == nullptr || entry->ifa_addr->sa_family != AF_PACKET || en0 != entry->ifa_name)
            continue;
        const sockaddr_ll* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
        if (link->sll_hatype != ARPHRD_ETHER)
            continue;
        std::string text;
        for (int i = 0; i < link->sll_halen && i < 6; ++i)
        {
            // Four bytes hold the longest part, such as ":0A", and its terminator.
            char part[4];
            std::snprintf(part, sizeof(part), i == 0 ? "%02X" : ":%02X", link->sll_addr[i]);
            text += part;
        }
        // Six bytes give 17 characters: twelve digits and five colons.
        address = text.substr(0, 17); // a later match overwrites an earlier one
    }
    // The entries belong to the list, so it is freed after both passes; the interface name was
    // copied out.
    freeifaddrs(list);
    return address;
}

double Device::availableMemory()
{
    const long pages = sysconf(_SC_AVPHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    if (pages < 0 || pageSize <= 0)
        return 2147483647.0;
    // Converting before multiplying keeps the product from overflowing a long. For example, 262144
    // pages of 4096 bytes give 1024.0.
    return double(pages) * double(pageSize) / 1024.0 / 1024.0;
}
