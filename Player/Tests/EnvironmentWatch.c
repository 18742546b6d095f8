/* Loaded before the player (LD_PRELOAD): reports every change of the
 * environment made while the process has more than one thread, since
 * setenv may move the environment under another thread's getenv. */
#define _GNU_SOURCE
#include <dirent.h>
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>

static int ThreadCount(void)
{
    int count = 0;
    DIR* tasks = opendir("/proc/self/task");
    if (tasks == NULL)
        return -1;
    for (struct dirent* entry; (entry = readdir(tasks)) != NULL;)
        count += entry->d_name[0] != '.';
    closedir(tasks);
    return count;
}

static void Report(const char* call, const char* name)
{
    const int threads = ThreadCount();
    if (threads != 1)
        fprintf(stderr, "environment watch: %s(%s) with %d threads\n", call, name, threads);
}

__attribute__((constructor)) static void Announce(void)
{
    fprintf(stderr, "environment watch: on\n");
}

int setenv(const char* name, const char* value, int overwrite)
{
    static int (*next)(const char*, const char*, int);
    if (next == NULL)
        next = (int (*)(const char*, const char*, int))dlsym(RTLD_NEXT, "setenv");
    /* Setting a value already there without overwriting changes nothing. */
    if (overwrite || getenv(name) == NULL)
        Report("setenv", name);
    return next(name, value, overwrite);
}

int unsetenv(const char* name)
{
    static int (*next)(const char*);
    if (next == NULL)
        next = (int (*)(const char*))dlsym(RTLD_NEXT, "unsetenv");
    Report("unsetenv", name);
    return next(name);
}

int putenv(char* assignment)
{
    static int (*next)(char*);
    if (next == NULL)
        next = (int (*)(char*))dlsym(RTLD_NEXT, "putenv");
    Report("putenv", assignment);
    return next(assignment);
}
