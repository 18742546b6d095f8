#include "Classes/Rarod/ShellHost.h"
#include <cstdlib>
#include <utility>

namespace
{
int g_OSMajor = 7, g_OSMinor = 0;
shell_vector<std::function<void()>> g_MainQueue;
struct Observer
{
    int token;
    std::string name;
    ShellObserver function;
};
shell_vector<Observer> g_Observers;
int g_NextObserver = 1;
} // namespace

DefaultShellHost& ShellDefaultHost()
{
    static DefaultShellHost host;
    return host;
}

// One slot a service; empty is the stand-in.
template <class Service> Service*& ShellServiceSlot()
{
    static Service* installed = nullptr;
    return installed;
}

template <class Service> Service& ShellService()
{
    Service* installed = ShellServiceSlot<Service>();
    return installed != nullptr ? *installed : ShellDefaultHost();
}

template <class Service> void SetShellService(Service* service)
{
    ShellServiceSlot<Service>() = service;
}

#define RAROD_SHELL_SERVICE(Service)                                                                                   \
    template Service& ShellService<Service>();                                                                         \
    template void SetShellService<Service>(Service*);
RAROD_SHELL_SERVICE(ShellPlayerSettings)
RAROD_SHELL_SERVICE(ShellScreenManager)
RAROD_SHELL_SERVICE(ShellPlayerLoop)
RAROD_SHELL_SERVICE(ShellGraphics)
RAROD_SHELL_SERVICE(ShellDisplays)
RAROD_SHELL_SERVICE(ShellTouches)
RAROD_SHELL_SERVICE(ShellEngine)
RAROD_SHELL_SERVICE(ShellNotifications)
#undef RAROD_SHELL_SERVICE

ShellFlags& ShellState()
{
    static ShellFlags flags;
    return flags;
}

void ShellSetOSVersion(int major, int minor)
{
    g_OSMajor = major;
    g_OSMinor = minor;
}

void ShellOSVersion(int& major, int& minor)
{
    major = g_OSMajor;
    minor = g_OSMinor;
}

bool ShellIsOSVersionAtLeast(int major, int minor)
{
    return g_OSMajor > major || (g_OSMajor == major && g_OSMinor >= minor);
}

std::string ShellOSVersionText()
{
    return std::to_string(g_OSMajor) + "." + std::to_string(g_OSMinor);
}

shell_map<std::string, std::string>& ShellInfoDictionary()
{
    static shell_map<std::string, std::string> dictionary;
    return dictionary;
}

const std::string* ShellInfoValue(const std::string& key)
{
    auto& dictionary = ShellInfoDictionary();
    auto it = dictionary.find(key);
    return it == dictionary.end() ? nullptr : &it->second;
}

bool ShellInfoBool(const std::string& value)
{
    if (value == "YES" || value == "yes" || value == "true" || value == "TRUE")
        return true;
    return atoi(value.c_str()) != 0;
}

void ShellMainQueuePost(std::function<void()> work)
{
    g_MainQueue.push_back(std::move(work));
}

int ShellMainQueueRunPending()
{
    shell_vector<std::function<void()>> batch;
    batch.swap(g_MainQueue);
    for (auto& work : batch)
        work();
    return (int)batch.size();
}

int ShellAddObserver(const std::string& name, ShellObserver observer)
{
    int token = g_NextObserver++;
    g_Observers.push_back(Observer{token, name, std::move(observer)});
    return token;
}

void ShellRemoveObserver(int token)
{
    for (size_t i = 0; i < g_Observers.size(); ++i)
        if (g_Observers[i].token == token)
        {
            g_Observers.erase(g_Observers.begin() + i);
            return;
        }
}

void ShellPostNotification(const std::string& name, const void* object)
{
    shell_vector<Observer> observers = g_Observers;
    for (auto& observer : observers)
        if (observer.name == name)
            observer.function(name, object);
}
