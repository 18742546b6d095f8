/*
 * Converts IPv4 addresses between dotted text and binary form, and resolves host names to dotted
 * text. The address stays in network byte order throughout, as inet_pton and inet_ntop expect,
 * while the port is kept in host order.
 */
#include "Kits/RakNet/RakNetTypes.h"
#include <arpa/inet.h>
#include <cstring>
#include <netdb.h>
#include <sys/socket.h>

namespace RakNet
{
// This differs from a default SystemAddress, whose address and port are both 0.
const SystemAddress UNASSIGNED_SYSTEM_ADDRESS(0xFFFFFFFFu, 0xFFFF);

std::string SystemAddress::ToString(bool writePort) const
{
    char text[INET_ADDRSTRLEN] = {0};
    in_addr addr;
    addr.s_addr = binaryAddress;
    inet_ntop(AF_INET, &addr, text, sizeof(text));
    std::string result(text);
    if (writePort)
        result += ":" + std::to_string(port);
    return result;
}

bool SystemAddress::SetBinaryAddress(const char* dotted)
{
    in_addr addr;
    if (dotted == nullptr || inet_pton(AF_INET, dotted, &addr) != 1)
        return false;
    binaryAddress = addr.s_addr;
    return true;
}

SocketDescriptor::SocketDescriptor(unsigned short p, const char* host) : port(p)
{
    if (host != nullptr)
    {
        // At most 31 characters are kept, leaving room for the terminator.
        strncpy(hostAddress, host, sizeof(hostAddress) - 1);
        hostAddress[sizeof(hostAddress) - 1] = 0;
    }
}

bool DomainNameToIP(const char* host, char out[16])
{
    if (host == nullptr || host[0] == 0)
        return false;
    in_addr direct;
    // Dotted text is answered here without a resolver call, which could block.
    if (inet_pton(AF_INET, host, &direct) == 1)
    {
        inet_ntop(AF_INET, &direct, out, 16);
        return true;
    }
    addrinfo hints;
    memset(&hints, 0, sizeof(hints));
    // Restricting the lookup to IPv4 is what makes the cast to sockaddr_in below valid.
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(host, nullptr, &hints, &found) != 0 || found == nullptr)
        return false;
    const sockaddr_in* sin = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
    // The text must be copied out before freeaddrinfo releases the list that sin points into.
    bool ok = inet_ntop(AF_INET, &sin->sin_addr, out, 16) != nullptr;
    freeaddrinfo(found);
    return ok;
}
} // namespace RakNet
