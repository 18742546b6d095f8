// The player tests' web server:
//   rarod-test-web-server FOLDER -- COMMAND [ARG...]
// serves FOLDER's files over HTTP on 127.0.0.1 while COMMAND runs, and
// exits with its exit code. In the arguments "@PORT@" becomes the server's
// port, "@CLOSED_PORT@" a port of 127.0.0.1 on which nothing listens and
// "@SILENT_PORT@" one whose connections are taken and never answered.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{
// Binds a TCP socket to a loopback port and stores its number in port. Despite the name it doesn't
// call ::listen; main does that for the sockets that need it. Returns -1 on failure and leaves
// port as it was.
int Listen(int& port)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // Zeroed, so sin_port is 0, which asks the kernel for any free port. The getsockname call
    // below then writes the chosen one back.
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof(address);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
        return -1;
    port = ntohs(address.sin_port);
    return fd;
}

// Goes by the end of the path, case included: "/a.png" is image/png, "/a.PNG" is
// application/octet-stream.
std::string ContentType(const std::string& path)
{
    static const char* const kTypes[][2] = {{".html", "text/html"}, {".css", "text/css"}, {".png", "image/png"}};
    for (const auto& type : kTypes)
        if (path.size() >= std::strlen(type[0]) && path.compare(path.size() - std::strlen(type[0]), std::string::npos, type[0]) == 0)
            return type[1];
    return "application/octet-stream";
}

// Answers one request on a connection and leaves closing it to the caller.
void Serve(int client, const std::string& folder)
{
    std::string request;
    char buffer[4096];
    // A request may arrive in pieces, so this reads until the blank line that ends the headers, or
    // until about 64 KB. A client that hangs up before then gets no reply.
    while (request.find("\r\n\r\n") == std::string::npos && request.size() < 65536)
    {
        const ssize_t got = ::recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0)
            return;
        request.append(buffer, size_t(got));
    }
    std::istringstream line(request);
    std::string method, path;
    line >> method >> path;
    std::string body, status = "200 OK";
    // Only the folder's own files.
    std::ifstream file;
    if (method == "GET" && path.size() > 1 && path[0] == '/' && path.find("..") == std::string::npos)
        file.open(folder + path, std::ios::binary);
    if (file)
        body.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    else
        status = "404 Not Found";
    const std::string head = "HTTP/1.1 " + status + "\r\nContent-Type: " + ContentType(path) +
                             "\r\nContent-Length: " + std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n";
    const std::string reply = head + body;
    // send may take only part of the reply, so the rest is sent again from where it stopped.
    // MSG_NOSIGNAL turns a vanished client into an error here instead of a SIGPIPE that would end
    // the process.
    for (size_t sent = 0; sent < reply.size();)
    {
        const ssize_t put = ::send(client, reply.data() + sent, reply.size() - sent, MSG_NOSIGNAL);
        if (put <= 0)
            break;
        sent += size_t(put);
    }
}
} // namespace

int main(int argc, char** argv)
{
    if (argc < 4 || std::strcmp(argv[2], "--") != 0)
    {
        std::fprintf(stderr, "usage: rarod-test-web-server FOLDER -- COMMAND [ARG...]\n");
        return 2;
    }
    const std::string folder = argv[1];
    int port = 0, closedPort = 0, silentPort = 0;
    // All three sockets are held at once, so their ports differ; closing the second only
    // afterwards keeps its number from being given to the third.
    const int server = Listen(port);
    const int closed = Listen(closedPort);
    // Listened on, never accepted from: the kernel completes the connections, nobody reads them.
    const int silent = Listen(silentPort);
    if (server < 0 || closed < 0 || silent < 0 || ::listen(server, 16) != 0 || ::listen(silent, 16) != 0)
    {
        std::perror("rarod-test-web-server");
        return 2;
    }
    ::close(closed); // bound once, listened on never: connections to it are refused
    std::vector<std::string> args;
    for (int i = 3; i < argc; ++i)
    {
        std::string arg = argv[i];
        // The keys can't be mistaken for one another, since "@CLOSED_PORT@" has "_" and not "@"
        // before "PORT@". The inserted digits hold no key, so the inner search ends.
        for (const auto& [key, value] : {std::pair<std::string, int>{"@PORT@", port}, {"@CLOSED_PORT@", closedPort}, {"@SILENT_PORT@", silentPort}})
            for (size_t at; (at = arg.find(key)) != std::string::npos;)
                arg.replace(at, key.size(), std::to_string(value));
        args.push_back(arg);
    }
    std::atomic<bool> done{false};
    // Serves clients one after another. It uses main's locals by reference, so it must be joined
    // before main returns.
    std::thread serving([&]() {
        while (!done)
        {
            const int client = ::accept4(server, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                break;
            if (!done)
                Serve(client, folder);
            ::close(client);
        }
    });
    // The server already listens, so a connection the command makes at once waits in the queue
    // until it is accepted.
    const pid_t child = ::fork();
    if (child == 0)
    {
        std::vector<char*> childArgs;
        for (std::string& arg : args)
            childArgs.push_back(arg.data());
        // execv needs the null at the end. It doesn't search PATH, so COMMAND has to be a path.
        childArgs.push_back(nullptr);
        ::execv(childArgs[0], childArgs.data());
        // Reached only when execv fails. _exit then leaves the child without running the exit
        // handlers copied from the parent.
        std::perror("rarod-test-web-server: exec");
        _exit(127);
    }
    int status = 0;
    if (child > 0)
        ::waitpid(child, &status, 0);
    // Set before the shutdown, which wakes the blocked accept4, so the thread sees it on its next
    // turn.
    done = true;
    ::shutdown(server, SHUT_RDWR);
    ::close(server);
    ::close(silent);
    serving.join();
    if (child < 0)
        return 2;
    // A command ended by a signal gives 128 plus its number, as shells do: signal 9 gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
