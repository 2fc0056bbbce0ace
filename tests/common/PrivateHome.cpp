/*
 * Makes a temporary folder, points HOME at it and removes the whole tree in the destructor. The
 * environment is changed for the process, so the object has to exist before code that looks up the
 * home.
 */
#include "PrivateHome.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <unistd.h>
#include <vector>

TPrivateHome::TPrivateHome()
{
    const char *tmp = std::getenv("TMPDIR");
    std::string pattern =
        (tmp && *tmp ? std::string(tmp) : std::string("/tmp")) + "/vorm-home-XXXXXX";
    // mkdtemp writes the chosen name over the X's, so it needs a writable, null-terminated copy.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (!::mkdtemp(name.data())) {
        // Without a home of its own the run would write into the user's.
        std::perror("A home folder of the test's own cannot be made");
        std::_Exit(2);
    }
    FPath = name.data();
    FMaker = ::getpid();
    ::setenv("HOME", FPath.c_str(), 1);
    for (const char *variable :
         {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"})
        ::unsetenv(variable);
}

TPrivateHome::~TPrivateHome()
{
    if (::getpid() == FMaker)
        RemoveAll(FPath);
}

void TPrivateHome::RemoveAll(const std::string &path)
{
    namespace fs = std::filesystem;
    std::error_code error;
    // Does not follow a symbolic link: the link itself is removed, never what it points to.
    const fs::file_status status = fs::symlink_status(path, error);
    if (error)
        return;
    if (fs::is_directory(status)) {
        fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, error);
        // The names are gathered first, so that nothing is removed from a folder while it is being
        // listed.
        std::vector<std::string> entries;
        for (fs::directory_iterator it(path, error), end; !error && it != end; it.increment(error))
            entries.push_back(it->path().string());
        for (const std::string &entry : entries)
            RemoveAll(entry);
    }
    fs::remove(path, error);
}
