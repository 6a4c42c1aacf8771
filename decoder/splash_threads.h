// ShowSplash with the inverse DCT on worker threads, for the splash tool:
// the calling thread decodes the scan and draws, in the order of the
// blocks; the workers transform finished runs of blocks meanwhile. The
// same samples, the same screen, the same status; the memory it takes
// stays the same at any picture size (a ring of runs of blocks). The
// program itself runs on one thread and never uses this.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "decoder/splash.h"
#include "decoder/state.h"

// A run of blocks on its way from the entropy decoder to the screen.
constexpr int32_t BlocksPerRun = 256;
struct SplashRunSlot {
    SplashBlockRun Run;
    std::atomic<bool> Transformed{false};
    alignas(64) int32_t Blocks[BlocksPerRun][8][8];
    uint64_t Terms[BlocksPerRun];
};

struct SplashThreads {
    // `threads` in all, the calling one among them (0: one per core, and
    // where the target has no threads, the calling one alone). The path
    // of the inverse DCT is to be chosen before.
    explicit SplashThreads(int threads);
    ~SplashThreads();
    SplashThreads(const SplashThreads&) = delete;
    SplashThreads& operator=(const SplashThreads&) = delete;

    // Runs are numbered as decoded; run n is in Ring[n % Ring.size()]
    // from its decoding to its drawing. A worker claims a run by moving
    // Taken on; the lock and the conditions only serve threads that sleep
    // for want of work (after looking for it a while).
    std::vector<std::unique_ptr<SplashRunSlot>> Ring;
    std::atomic<uint64_t> Decoded{0};       // runs decoded so far
    std::atomic<uint64_t> Taken{0};         // runs taken for the inverse DCT so far
    std::atomic<uint64_t> WorkerRuns{0};    // those transformed by workers (the calling thread does some)
    std::atomic<uint64_t> RedoneSteps{0};   // in extended precision, by every thread (TransformBlock)
    // The calling thread transforms a run itself when it would otherwise
    // wait; without, every run goes to a worker (where there is one).
    bool CallerTransforms = true;
    std::atomic<bool> DrawerWaiting{false}; // the calling thread sleeps until the oldest run is done
    std::atomic<bool> Stopping{false};
    uint64_t Drawn = 0;                     // runs drawn so far (the calling thread's)
    bool ScanDecoded = false;               // the picture's last run is decoded (the calling thread's)
    std::mutex Lock;
    std::condition_variable RunDecoded, RunTransformed;
    size_t IdleWorkers = 0;                 // asleep, under Lock
    std::atomic<size_t> SpinningWorkers{0}; // looking for work before they sleep
    size_t MostWorkers = 0;                 // the threads asked for, less the calling one
    std::vector<std::thread> Workers;       // started as the decoding needs them,
    std::atomic<size_t> WorkersStarted{0};  // one at a time
    FlatSampleMemo Memo{};            // the calling thread's
};

// The number of threads `--threads N` asks for: N, or one per core for 0.
int SplashThreadCount(int requested);

// DecodeSplashRow and ShowSplash on the threads: each call of
// DecodeSplashRowOnThreads returns once the next row of blocks has been
// drawn, its frame presented and, with the request's Samples, its samples
// recorded; the scan is decoded ahead as far as the ring allows.
bool DecodeSplashRowOnThreads(SplashThreads& threads, int16_t& SplashStatus, const SplashRequest& request = {});
void ShowSplashOnThreads(SplashThreads& threads, int16_t& SplashStatus, const SplashRequest& request = {});
