#pragma once
// Network reachability as this machine gives it: the flags a reachability
// probe of the all-zero IPv4 address reports, read from the machine's
// interfaces. An interface that is up and running, not loopback and has an
// IPv4 address makes the network reachable. What it does not do: tell a
// cellular network apart (nothing here is one), ask for a connection, or
// watch for changes; each call reads the interfaces anew.
#include <cstdint>
#include <functional>

enum ReachabilityFlags : uint32_t
{
    kReachabilityReachable = 2,
    kReachabilityConnectionRequired = 4,
    kReachabilityConnectionOnTraffic = 8,
    kReachabilityInterventionRequired = 16,
    kReachabilityConnectionOnDemand = 32,
    kReachabilityIsWWAN = 0x40000
};

// The flags for the all-zero address; false when they cannot be read.
bool ReadReachabilityFlags(uint32_t& flags);
// Replaces the machine's interfaces as the source of the flags (tests);
// null puts them back.
void SetReachabilityFlagsReader(std::function<bool(uint32_t&)> reader);

// The engine's reachability: 0 when the flags were not read, reachable is
// clear, or a connection is required without the cellular network; else 1
// through the carrier data network (cellular set), 2 through a local network.
int NetworkReachabilityFromFlags(bool flagsRead, uint32_t flags);
int CurrentNetworkReachability();
