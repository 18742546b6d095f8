#pragma once
// Device information for the game maker's code, and the network status the
// banner feed and the scripts' internet check use.
//
// The status is read from the platform's reachability flags
// (Platform/NetworkReachability.h, the machine's interfaces); nothing is
// ever cellular, so it is 0 or 1.
#include <cstdint>
#include <string>
#include "Platform/NetworkReachability.h"

// 0 not reachable, 1 reachable without the cellular network, 2 over it.
int NetworkStatusFromFlags(bool flagsRead, uint32_t flags);
int NetworkStatus();

namespace Device
{
// The hardware model text.
std::string platform();
bool connectedToNetwork();
// Keeps the screen awake (true) or lets it dim.
void disableDisplayDim(bool disable);
// The local Game Center offers its player type, the system version is at
// least 4.1, and the model is not one of the first ones.
bool isGameCenterSupportEnabled();
// The hardware address of "en0" (the first non-loopback Ethernet interface)
// as "%02X" joined by ":"; empty when there is none.
std::string getWiFiMacAddress();
// Free memory in megabytes; 2147483647.0 when it cannot be read.
double availableMemory();
} // namespace Device

// The support rule for a model string (isGameCenterSupportEnabled with this
// device's model).
bool GameCenterSupportedOnModel(const std::string& model);

// Whether the local Game Center's player type is there: the local Game
// Center's support setting (Platform/LocalGameCenter.h).
bool GameCenterPlayerTypeAvailable();
