// Work shared out over the machine's cores, one slot a thread.
#pragma once

#include <algorithm>
#include <system_error>
#include <thread>
#include <vector>

// Threads as asked for, or as many as the machine has when 0 or less; within 1 .. Cap.
inline int ThreadCount(int Threads, int Cap)
{
    const int t = Threads > 0 ? Threads : int(std::max(1u, std::thread::hardware_concurrency()));
    return std::clamp(t, 1, std::max(Cap, 1));
}

// Calls Work(k) once for every k in 0 .. Threads-1: k = 0 on the calling
// thread, the others each on a thread of its own. Where the system gives no
// more threads, the calling thread does the slots left over after its own.
template <class F>
void OnThreads(int Threads, F &&Work)
{
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(std::max(Threads - 1, 0)));  // nothing to undo once threads run
    int k = 1;
    for (; k < Threads; ++k) {
        try {
            helpers.emplace_back([&Work, k] { Work(k); });
        } catch (const std::system_error &) {
            break;
        }
    }
    Work(0);
    for (; k < Threads; ++k)
        Work(k);
    for (std::thread &t : helpers)
        t.join();
}
