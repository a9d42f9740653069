// The library's own worker threads: a team that runs numbered work items on all its threads
// at once. Waiting threads block (no spinning), so a team on a busy machine loses only the
// time slices it is denied and never holds a processor while it waits.
#pragma once

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class VivTeam {
public:
    // A team of `threads` threads (the caller counts as one; at least 1).
    explicit VivTeam(int threads);
    ~VivTeam();
    VivTeam(const VivTeam&) = delete;
    VivTeam& operator=(const VivTeam&) = delete;

    int Size() const { return size_; }
    // Runs body(item, worker) for item = 0 .. count - 1, items handed out in ascending order
    // to whichever thread is free; worker is 0 .. Size() - 1, the caller being 0. Returns
    // when every item is done. The first exception a body throws is rethrown here after the
    // others have finished (items not yet started are skipped).
    void Run(int count, const std::function<void(int item, int worker)>& body);

private:
    void WorkerMain(int worker);
    void Work(int worker);

    int size_ = 1;
    std::vector<std::thread> threads_;
    std::mutex mutex_;
    std::condition_variable wake_, done_;
    unsigned long generation_ = 0; // counted up for every Run
    bool stopping_ = false;
    int busy_ = 0;                 // workers still inside the current Run
    // The current Run (valid while busy_ > 0 or the caller works).
    const std::function<void(int, int)>* body_ = nullptr;
    int count_ = 0;
    int next_ = 0;                 // next item, taken under mutex_
    std::exception_ptr failure_;
};
