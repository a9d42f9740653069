// Thread pool and spin locks: runs a task function on several threads at once over a shared
// item counter, on threads started afresh for every task or on a pool of persistent workers.
//
// Contract of every task function: call ThrNextCounter once if it needs a slot number; loop
// on ThrNextItem and stop at the first number beyond its own item count, skipping numbers
// that name no item; catch the failures it can handle, lower ThrRunningCount by one and
// return 0. A failure it lets escape is caught by the pool's task wrapper, which releases
// every lock of this component the thread still holds and counts the copy as failed.
#pragma once

#include <atomic>

// A task function: receives the thread's label text "VESK Th" (unused) and returns 0.
using ThreadPoolTask = unsigned (*)(void* label);

// Spin locks ------------------------------------------------------------------------------

// A recursive user-mode lock keyed on the owner's thread id: a thread may take it again
// while it holds it, and must release it as many times as it took it.
struct SpinLock {
    std::atomic<int> owner{0}; // thread id of the holder (ThrThreadId), 0 when free
    int depth = 0;             // how many times the holder has taken it (holder only)

    // Takes the lock, spinning (with a processor pause while other task threads run, and a
    // yield every 30 passes) until it is free; returns at once when the caller holds it.
    void Acquire();
    // Gives back one hold; the lock is free after the last. Throws std::runtime_error
    // "Unexpected thread-id in release" when the caller does not hold it.
    void Release();
    // True when the calling thread holds the lock.
    bool HeldByCaller() const;
};

// True when a spin count has reached 30 (time to give the processor away).
bool SpinLimitReached(unsigned spins);

// A small non-zero id of the calling thread (1, 2, ... in the order threads first ask).
int ThrThreadId();

// The lock shared by item hand-out and database growth (MdbLock/MdbUnlock).
extern SpinLock ThrItemLock;

// Takes and releases ThrItemLock while a task runs on two or more threads; nothing
// otherwise. MdbUnlock releases only a hold of the calling thread.
void MdbLock();
void MdbUnlock();

// Tasks -----------------------------------------------------------------------------------

// 1 while a task runs on two or more threads, else 0. While it is 0 no lock is taken.
extern std::atomic<int> ThrParallelFlag;

// Runs `task` on n threads and returns when all copies have finished. n is the effective
// thread count (ThrModelThreadCount), lowered to `requested` when that is above 0, and to
// the pool size with pooling on. Item numbers first, first+1, ... are handed out by
// ThrNextItem; a number above `last` is replaced by wrap + 1. When any copy failed (it
// lowered ThrRunningCount, or a failure escaped it), prints "Warning! Thread porcess early
// finish count =" with the number, then "Error encounterred in multithread task! Possibly
// due to system too busy!\n", and throws FailureText "Error found!" after every copy has
// ended and every lock is free. A cancel requested before the task stops the run there
// (AnaCheckCancel). A thread that cannot be started: its message and
// FatalStop(StopInput), after the copies already started have ended.
void ThrRunTask(ThreadPoolTask task, int requested, int first, int last, int wrap);

// Stores the next item number in *item (under ThrItemLock while parallel) and counts one
// progress step when a counted phase runs.
void ThrNextItem(int* item);
// Stores and returns the next slot number of the task (0, 1, ... within a task).
int ThrNextCounter(int* slot);
// Increments the task's sequence counter and stores the new value (1, 2, ...) in record[0]
// and *id.
void ThrNextId(int* record, int* id);
// Sleeps only while a task runs on two or more threads.
void ThrSleep(int milliseconds);
// Sets ThrParallelFlag directly.
void ThrSetParallel(int value);

// The first value of the model's `opt_multithread` record (1 when absent), 1..64.
int ThrModelThreadCount();
// Test and benchmark hook: use n (1..64) as the model's thread count; 0 goes back to the
// model's record.
void ThrOverrideThreadCount(int n);
// Test and benchmark hook: the longest pause, in milliseconds, between the start of two
// threads of a task (10 by default); the next thread starts as soon as the previous one has
// begun.
void ThrSetStartStagger(int milliseconds);

// Configuration and pool ------------------------------------------------------------------

// Reads VESK_MTHREAD_SPIN, VESK_MTHREAD_POOL and VESK_MTHREAD_WAIT once per configuration
// and creates the pool when pooling is asked for; prints what it found.
void ThrConfigure();
// Releases the pool when pooling is on and clears the configured flag.
void ThrShutdown();
// Starts the pool's workers (the model's thread count of them); nothing while the model
// database is not set up (unless a test thread count is set). A worker that cannot be
// started: "Error! The system can not create a multithread pool task!", the workers
// started are released, and FatalStop(StopInput).
void ThrCreatePool();
// Ends and joins every pool worker; prints "Multithread pool total threads released =".
void ThrReleasePool();
// The number of pool workers (0 when there is no pool).
int ThrPoolSize();

// Test reset: releases the pool and sets every state of this component to its start value
// (pooling off, no wait, not configured, locks free, stagger 10 ms).
void ThrReset();
