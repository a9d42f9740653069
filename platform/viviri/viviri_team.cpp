// The library's worker team. Items are taken under one mutex: the items of the library are
// coarse (a subtree of the factor, a block of a dense panel, a slice of rows), so the lock
// is cheap beside them and keeps the hand-out simple.
#include "viviri/viviri_team.h"

#include <algorithm>

VivTeam::VivTeam(int threads) : size_(std::max(threads, 1)) {
    for (int w = 1; w < size_; ++w)
        threads_.emplace_back([this, w] { WorkerMain(w); });
}

VivTeam::~VivTeam() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        stopping_ = true;
    }
    wake_.notify_all();
    for (std::thread& t : threads_)
        t.join();
}

void VivTeam::Work(int worker) {
    for (;;) {
        int item;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (next_ >= count_ || failure_)
                return;
            item = next_++;
        }
        try {
            (*body_)(item, worker);
        } catch (...) {
            std::lock_guard<std::mutex> lock(mutex_);
            if (!failure_)
                failure_ = std::current_exception();
        }
    }
}

void VivTeam::WorkerMain(int worker) {
    unsigned long seen = 0;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
            if (stopping_)
                return;
            seen = generation_;
        }
        Work(worker);
        {
            std::lock_guard<std::mutex> lock(mutex_);
            if (--busy_ == 0)
                done_.notify_all();
        }
    }
}

void VivTeam::Run(int count, const std::function<void(int item, int worker)>& body) {
    if (count <= 0)
        return;
    if (size_ == 1 || count == 1) {
        for (int i = 0; i < count; ++i)
            body(i, 0);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(mutex_);
        body_ = &body;
        count_ = count;
        next_ = 0;
        failure_ = nullptr;
        busy_ = size_ - 1;
        ++generation_;
    }
    wake_.notify_all();
    Work(0);
    std::exception_ptr failure;
    {
        std::unique_lock<std::mutex> lock(mutex_);
        done_.wait(lock, [&] { return busy_ == 0; });
        body_ = nullptr;
        failure = failure_;
        failure_ = nullptr;
    }
    if (failure)
        std::rethrow_exception(failure);
}
