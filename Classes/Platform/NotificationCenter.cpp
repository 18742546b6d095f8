/*
 * Keeps observers in the order they were added and calls those with a matching name directly
 * within the post.
 */
#include "Classes/Platform/NotificationCenter.h"
#include <utility>
#include "Classes/Rarod/ShellContainers.h"

namespace
{
struct Observer
{
    int token;
    std::string name;
    ShellObserver function;
};
shell_vector<Observer> g_Observers;
int g_NextObserver = 1;
} // namespace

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
    // The copy lets an observer add or remove observers while it runs. One removed during a post
    // is still called in that round; one added waits for the next.
    shell_vector<Observer> observers = g_Observers;
    for (auto& observer : observers)
        if (observer.name == name)
            observer.function(name, object);
}
