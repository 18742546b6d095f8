#pragma once
// The ids of this process's threads that carry a name (as the kernel shows
// it, at most 15 characters).
#include <dirent.h>
#include <fstream>
#include <string>
#include <vector>

inline std::vector<std::string> ThreadsNamed(const std::string& name)
{
    std::vector<std::string> found;
    DIR* tasks = opendir("/proc/self/task");
    while (dirent* entry = tasks != nullptr ? readdir(tasks) : nullptr)
    {
        std::ifstream comm(std::string("/proc/self/task/") + entry->d_name + "/comm");
        std::string line;
        if (std::getline(comm, line) && line == name)
            found.push_back(entry->d_name);
    }
    if (tasks != nullptr)
        closedir(tasks);
    return found;
}
