// Runs a write as on a disk that fills up part-way: the process's file size
// limit cuts every write at the given size, and SIGXFSZ is ignored so the
// write just comes up short instead of killing the test.

#pragma once

#include <csignal>
#include <sys/resource.h>

template <class F> void UnderFileSizeLimit(rlim_t bytes, F run)
{
    struct TRestore {
        rlimit Saved{};
        void (*Handler)(int) = SIG_DFL;
        ~TRestore()
        {
            setrlimit(RLIMIT_FSIZE, &Saved);
            std::signal(SIGXFSZ, Handler);
        }
    } restore;
    getrlimit(RLIMIT_FSIZE, &restore.Saved);
    restore.Handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = restore.Saved;
    small.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &small);
    run();
}
