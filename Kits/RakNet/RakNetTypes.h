#pragma once
// The networking kit's shared types: addresses, packets, message identifiers
// and the send options.
#include <cstdint>
#include <string>

namespace RakNet
{
// The first byte of every packet. The kit itself makes only the connection
// results (14, 15) and the lost link (20); every other identifier arrives as
// the remote sent it.
enum MessageIdentifier : unsigned char
{
    ID_CONNECTION_REQUEST_ACCEPTED = 14,
    ID_CONNECTION_ATTEMPT_FAILED = 15,
    ID_ALREADY_CONNECTED = 16,
    ID_DISCONNECTION_NOTIFICATION = 19,
    ID_CONNECTION_LOST = 20,
    ID_CONNECTION_BANNED = 22,
    ID_DATABASE_QUERY_REQUEST = 75,
    ID_DATABASE_UPDATE_ROW = 76,
    ID_DATABASE_QUERY_REPLY = 78,
    ID_DATABASE_UNKNOWN_TABLE = 79,
    ID_DATABASE_INCORRECT_PASSWORD = 80
};

// Accepted for the caller's sake; every connection is one ordered, reliable
// TCP stream, so they change nothing.
enum PacketPriority
{
    SYSTEM_PRIORITY,
    HIGH_PRIORITY,
    MEDIUM_PRIORITY,
    LOW_PRIORITY
};
enum PacketReliability
{
    UNRELIABLE,
    UNRELIABLE_SEQUENCED,
    RELIABLE,
    RELIABLE_ORDERED,
    RELIABLE_SEQUENCED
};

// An IPv4 address and port. binaryAddress is in network byte order (0 = none),
// port in host order.
struct SystemAddress
{
    uint32_t binaryAddress = 0;
    uint16_t port = 0;
    uint16_t systemIndex = 0xFFFF;

    SystemAddress() = default;
    SystemAddress(uint32_t binary, uint16_t p) : binaryAddress(binary), port(p) {}

    // Dotted text, then ":port" when asked for.
    std::string ToString(bool writePort = true) const;
    // Dotted text only; false (and the address unchanged) for anything else.
    bool SetBinaryAddress(const char* dotted);

    bool operator==(const SystemAddress& o) const { return binaryAddress == o.binaryAddress && port == o.port; }
    bool operator!=(const SystemAddress& o) const { return !(*this == o); }
};

extern const SystemAddress UNASSIGNED_SYSTEM_ADDRESS;

// One received message: data[0] is its identifier.
struct Packet
{
    SystemAddress systemAddress;
    unsigned int length = 0;
    unsigned char* data = nullptr;
};

struct SocketDescriptor
{
    unsigned short port = 0;
    char hostAddress[32] = {0};
    SocketDescriptor() = default;
    SocketDescriptor(unsigned short p, const char* host);
};

// The kit's name lookup: the host's first IPv4 address as dotted text into
// out (16 bytes). Dotted text is taken as it is. False when it does not resolve.
bool DomainNameToIP(const char* host, char out[16]);
} // namespace RakNet
