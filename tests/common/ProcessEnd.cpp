#include "ProcessEnd.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <dirent.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The entries of a folder of /proc that are numbers (processes, threads).
std::vector<long> NumberedEntries(const char *folder)
{
    std::vector<long> numbers;
    DIR *dir = ::opendir(folder);
    if (!dir)
        return numbers;
    while (const dirent *entry = ::readdir(dir)) {
        char *end = nullptr;
        const long n = std::strtol(entry->d_name, &end, 10);
        if (end != entry->d_name && *end == '\0')
            numbers.push_back(n);
    }
    ::closedir(dir);
    return numbers;
}

std::string ReadSmallFile(const std::string &path)
{
    std::string text;
    if (std::FILE *file = std::fopen(path.c_str(), "r")) {
        char buffer[512];
        const std::size_t size = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        text.assign(buffer, size);
    }
    while (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

// The parent of a process, from its stat line; 0 when it cannot be read.
long ParentOf(long pid)
{
    const std::string stat = ReadSmallFile("/proc/" + std::to_string(pid) + "/stat");
    const std::size_t end = stat.rfind(')');
    if (end == std::string::npos || end + 4 >= stat.size())
        return 0;
    // ") S PPID ..."
    return std::strtol(stat.c_str() + end + 4, nullptr, 10);
}

} // namespace

void EndChildren()
{
    const long self = ::getpid();
    for (const long pid : NumberedEntries("/proc"))
        if (pid != self && ParentOf(pid) == self) {
            std::fprintf(stderr, "A test left its child %ld running: it is killed.\n", pid);
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
    // Every child, of whatever kind (a clone with no signal at its end too).
    siginfo_t info{};
    while (::waitid(P_ALL, 0, &info, WEXITED | __WALL) == 0 || errno == EINTR) {
    }
}

namespace
{

void WaitAlone()
{
    const long self = ::getpid();
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    std::vector<long> threads;
    while ((threads = NumberedEntries("/proc/self/task")).size() > 1 &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    if (threads.size() > 1)
        for (const long tid : threads)
            if (tid != self)
                std::fprintf(
                    stderr, "The thread %ld (%s) has not ended by the process's end.\n", tid,
                    ReadSmallFile("/proc/self/task/" + std::to_string(tid) + "/comm").c_str());
}

// The earliest a program's own objects can be made.
__attribute__((constructor(101))) void WaitAloneAtTheEnd()
{
    std::atexit(WaitAlone);
}

} // namespace
