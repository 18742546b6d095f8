#pragma once
// Runs a program and notes, at the first line of its output that starts with
// each of the given markers, the wall time since the spawn and the CPU time
// the program's main thread and all its threads had used by then (read from
// /proc while the program still runs). For the benchmarks that time the
// player against its floors; header-only, each benchmark is one file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace processtiming
{
struct Mark
{
    double wall = -1;       // seconds since the spawn
    double mainThread = -1; // CPU seconds of the main thread
    double process = -1;    // CPU seconds of all threads, ended ones included
    double raster = -1;     // CPU seconds of the GL driver's raster threads ("llvmpipe-N") alive then
    int rasterThreads = -1; // how many of them there were
};

// utime + stime of a /proc stat file, in seconds (negative when unreadable).
inline double CpuSeconds(const std::string& statPath)
{
    std::ifstream in(statPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return -1;
    // After the command's closing parenthesis: state is field 3, utime 14, stime 15.
    std::vector<std::string> fields;
    size_t at = close + 2;
    while (at < text.size() && fields.size() < 13)
    {
        const size_t end = text.find(' ', at);
        fields.push_back(text.substr(at, end - at));
        if (end == std::string::npos)
            break;
        at = end + 1;
    }
    if (fields.size() < 13)
        return -1;
    const double ticks = double(sysconf(_SC_CLK_TCK));
    return (std::stod(fields[11]) + std::stod(fields[12])) / ticks;
}

// The CPU seconds of the process's threads whose name starts with `prefix`,
// and where `count` is given how many there are.
inline double ThreadsCpuSeconds(const std::string& proc, const char* prefix, int* count = nullptr)
{
    double total = 0;
    if (count != nullptr)
        *count = 0;
    DIR* tasks = opendir((proc + "/task").c_str());
    if (tasks == nullptr)
        return -1;
    while (const dirent* entry = readdir(tasks))
    {
        if (entry->d_name[0] == '.')
            continue;
        const std::string task = proc + "/task/" + entry->d_name;
        std::ifstream comm(task + "/comm");
        std::string name;
        std::getline(comm, name);
        if (name.compare(0, std::strlen(prefix), prefix) != 0)
            continue;
        total += std::max(0.0, CpuSeconds(task + "/stat"));
        if (count != nullptr)
            ++*count;
    }
    closedir(tasks);
    return total;
}

// The marks in the order of `markers`; empty when the run failed (no spawn,
// a marker never printed, an exit other than 0). `environment` adds
// NAME=VALUE entries to this process's own.
inline std::vector<Mark> RunAndMark(std::vector<std::string> args, const std::vector<std::string>& markers,
                                    const std::vector<std::string>& environment = {})
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText(environment);
    for (char** e = environ; *e != nullptr; ++e)
        envText.emplace_back(*e);
    std::vector<char*> envp;
    for (std::string& entry : envText)
        envp.push_back(entry.data());
    envp.push_back(nullptr);

    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 1);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(pipeFds[1]);
    if (spawned != 0)
    {
        close(pipeFds[0]);
        return {};
    }
    const std::string proc = "/proc/" + std::to_string(pid);
    std::vector<Mark> marks(markers.size());
    FILE* out = fdopen(pipeFds[0], "r");
    char line[4096];
    while (std::fgets(line, sizeof(line), out) != nullptr)
        for (size_t i = 0; i < markers.size(); ++i)
            if (marks[i].wall < 0 && std::strncmp(line, markers[i].c_str(), markers[i].size()) == 0)
            {
                marks[i].wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
                marks[i].mainThread = CpuSeconds(proc + "/task/" + std::to_string(pid) + "/stat");
                marks[i].process = CpuSeconds(proc + "/stat");
                marks[i].raster = ThreadsCpuSeconds(proc, "llvmpipe", &marks[i].rasterThreads);
            }
    std::fclose(out);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return {};
    for (const Mark& m : marks)
        if (m.wall < 0)
            return {};
    return marks;
}

inline double Median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 == 1 ? values[n / 2] : 0.5 * (values[n / 2 - 1] + values[n / 2]);
}
} // namespace processtiming
