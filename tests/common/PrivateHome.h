// A home folder of the process's own. Tests and fuzz targets run the
// program's code, which keeps its files under the user's home (the data
// folder, Qt's and fontconfig's caches, the Python oracles' caches); a run
// of them must leave the home of whoever started it as it was. The folder is
// made in the temporary folder, HOME points at it, the XDG folders that
// could name places of the real home are left to follow HOME, and it goes
// with everything in it when the process that made it ends.

#pragma once

#include <string>
#include <sys/types.h>

class TPrivateHome
{
public:
    TPrivateHome();
    // Removes the folder, unless called in a forked child of the maker.
    ~TPrivateHome();
    TPrivateHome(const TPrivateHome &) = delete;
    TPrivateHome &operator=(const TPrivateHome &) = delete;

    const std::string &Path() const { return FPath; }

private:
    // Removes a folder with all in it, folders its owner has made
    // unreadable or unwritable included.
    static void RemoveAll(const std::string &path);

    std::string FPath;
    pid_t FMaker = 0;
};
