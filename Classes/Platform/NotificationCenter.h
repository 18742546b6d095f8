#pragma once
// Notifications posted for any observer (the default notification centre).
#include <functional>
#include <string>

typedef std::function<void(const std::string& name, const void* object)> ShellObserver;
int ShellAddObserver(const std::string& name, ShellObserver observer);
void ShellRemoveObserver(int token);
void ShellPostNotification(const std::string& name, const void* object);
