/*
 * Turns the machine's interface list, or a reader set in its place, into one reachability number:
 * the flags are read first, then reduced by a function that touches no system state.
 */
#include "Platform/NetworkReachability.h"
#include <ifaddrs.h>
#include <net/if.h>
#include <sys/socket.h>

namespace
{
std::function<bool(uint32_t&)> g_Reader;

bool ReadInterfaceFlags(uint32_t& flags)
{
    struct ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0)
        return false;
    flags = 0;
    for (struct ifaddrs* entry = list; entry != nullptr; entry = entry->ifa_next)
    {
        const unsigned f = entry->ifa_flags;
        // getifaddrs may give an entry without an address, so the pointer is tested before its
        // family is read.
        if ((f & IFF_UP) && (f & IFF_RUNNING) && !(f & IFF_LOOPBACK) && entry->ifa_addr != nullptr &&
            entry->ifa_addr->sa_family == AF_INET)
            flags = kReachabilityReachable;
    }
    freeifaddrs(list);
    return true;
}
} // namespace

bool ReadReachabilityFlags(uint32_t& flags)
{
    return g_Reader ? g_Reader(flags) : ReadInterfaceFlags(flags);
}

void SetReachabilityFlagsReader(std::function<bool(uint32_t&)> reader)
{
    g_Reader = std::move(reader);
}

int NetworkReachabilityFromFlags(bool flagsRead, uint32_t flags)
{
    if (!flagsRead || !(flags & kReachabilityReachable))
        return 0;
    const bool cellular = (flags & kReachabilityIsWWAN) != 0;
    // Flags 6 (reachable, connection required) give 0; with the cellular bit added they give 1,
    // and 2 alone gives 2.
    if ((flags & kReachabilityConnectionRequired) && !cellular)
        return 0;
    return cellular ? 1 : 2;
}

int CurrentNetworkReachability()
{
    uint32_t flags = 0;
    const bool read = ReadReachabilityFlags(flags);
    return NetworkReachabilityFromFlags(read, flags);
}
