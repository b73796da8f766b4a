// Simulates a full disk for the files this process writes.
#pragma once

#include <sys/resource.h>

#include <csignal>

// Files written by this process stop at Bytes: a write past it fails with the
// system's "File too large", as a full disk fails with "No space left on device".
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t Bytes)
    {
        std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &old);
        const rlimit lower{Bytes, old.rlim_max};
        setrlimit(RLIMIT_FSIZE, &lower);
    }
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &old); }
    FileSizeLimit(const FileSizeLimit &) = delete;
    FileSizeLimit &operator=(const FileSizeLimit &) = delete;

private:
    rlimit old{};
};
