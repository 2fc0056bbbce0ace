// Starts a program the way a test asks for it: the termination signals as a
// plain start gives them, then resource limits, ignored signals, another user
// and closed descriptors, each as its switch says, and the program killed
// when the test process that started it ends, however it ends. It runs in a
// process of its own, so that none of this runs in a child that shares the
// test process's memory before exec (QProcess may start its children the
// vfork way).
//
//   vorm_test_launcher [--parent PID] [--user ID] [--limit RESOURCE:VALUE]...
//                      [--ignore SIGNAL]... [--block SIGNAL]... [--drop-capability CAP]...
//                      [--close FD]... -- PROGRAM [ARGUMENT]...
//
// A failure before the program runs is said on standard error (while it is
// open) and ends the launcher with 126; a program that cannot be run, 127.

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <grp.h>
#include <string>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace
{

[[noreturn]] void Fail(const std::string &what, int code = 126)
{
    const std::string line = "vorm_test_launcher: " + what + ": " + std::strerror(errno) + "\n";
    if (::write(STDERR_FILENO, line.data(), line.size()) < 0) {
        // Standard error may be among the closed descriptors.
    }
    ::_exit(code);
}

bool Number(const char *text, long long &value)
{
    char *end = nullptr;
    errno = 0;
    value = std::strtoll(text, &end, 10);
    return errno == 0 && end != text && *end == '\0' && value >= 0;
}

} // namespace

int main(int argc, char **argv)
{
    long long parent = -1, user = -1;
    std::vector<std::pair<int, rlim_t>> limits;
    std::vector<int> ignored, blocked, capabilities, closed;
    int i = 1;
    for (; i < argc && std::strcmp(argv[i], "--") != 0; i += 2) {
        const std::string option = argv[i];
        long long value = 0, resource = 0;
        if (i + 1 >= argc) {
            errno = EINVAL;
            Fail(option + " without its value");
        }
        const char *text = argv[i + 1];
        if (option == "--limit") {
            const char *colon = std::strchr(text, ':');
            if (!colon || !Number(std::string(text, colon).c_str(), resource) ||
                !Number(colon + 1, value)) {
                errno = EINVAL;
                Fail(option + " " + text);
            }
            limits.emplace_back(static_cast<int>(resource), static_cast<rlim_t>(value));
            continue;
        }
        if (!Number(text, value)) {
            errno = EINVAL;
            Fail(option + " " + text);
        }
        if (option == "--parent")
            parent = value;
        else if (option == "--user")
            user = value;
        else if (option == "--ignore")
            ignored.push_back(static_cast<int>(value));
        else if (option == "--block")
            blocked.push_back(static_cast<int>(value));
        else if (option == "--drop-capability")
            capabilities.push_back(static_cast<int>(value));
        else if (option == "--close")
            closed.push_back(static_cast<int>(value));
        else {
            errno = EINVAL;
            Fail("unknown switch " + option);
        }
    }
    if (i + 1 >= argc) {
        errno = EINVAL;
        Fail("no program after --");
    }
    char **program = argv + i + 1;

    // The termination signals as a plain start gives them, whatever the
    // test runner was started with (a shell's background job ignores
    // SIGINT).
    sigset_t termination;
    sigemptyset(&termination);
    for (const int s : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(s, SIG_DFL);
        sigaddset(&termination, s);
    }
    sigprocmask(SIG_UNBLOCK, &termination, nullptr);
    for (const auto &[resource, value] : limits) {
        const rlimit limit{value, value};
        if (::setrlimit(resource, &limit) != 0)
            Fail("setrlimit " + std::to_string(resource));
    }
    for (const int s : ignored)
        if (std::signal(s, SIG_IGN) == SIG_ERR)
            Fail("ignore signal " + std::to_string(s));
    sigset_t blocking;
    sigemptyset(&blocking);
    for (const int s : blocked)
        sigaddset(&blocking, s);
    sigprocmask(SIG_BLOCK, &blocking, nullptr);
    // Out of the bounding set, a capability is gone from the program even
    // where it runs as root. Where it may not be dropped (an ordinary user,
    // who holds none; root in a container without the right to) the program
    // starts all the same: a test asks the program's process what it holds.
    for (const int capability : capabilities)
        ::prctl(PR_CAPBSET_DROP, capability, 0, 0, 0);
    if (user >= 0) {
        const auto id = static_cast<uid_t>(user);
        if (::setgroups(0, nullptr) != 0 || ::setgid(id) != 0 || ::setuid(id) != 0)
            Fail("become user " + std::to_string(user));
    }
    // After the change of user, which clears it. A test process that is
    // already gone leaves nobody to end the program.
    if (parent >= 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0)
            Fail("prctl");
        if (::getppid() != static_cast<pid_t>(parent)) {
            errno = ESRCH;
            Fail("the test process has ended");
        }
    }
    for (const int fd : closed)
        ::close(fd);
    ::execvp(program[0], program);
    Fail(std::string("cannot run ") + program[0], 127);
}
