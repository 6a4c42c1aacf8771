// The splash decoding on threads: a ring of runs of blocks between the
// entropy decoder on the calling thread and the inverse DCT on workers.
#include "decoder/splash_threads.h"

#include <algorithm>
#include <chrono>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "decoder/block.h"

namespace {

// Enough runs in the ring to keep every worker busy while the calling
// thread decodes ahead, within a bound on memory.
size_t RingSize(size_t workers) { return std::min<size_t>(2 * workers + 2, 24); }

bool ThreadsAvailable() {
#if defined(__EMSCRIPTEN__) && !defined(__EMSCRIPTEN_PTHREADS__)
    return false;
#else
    return true;
#endif
}

void TransformRun(SplashThreads& t, SplashRunSlot& slot, FlatSampleMemo& memo) {
    if (!slot.Run.Transform) return;
    uint64_t redone = 0;
    for (int32_t i = 0; i < slot.Run.Count; ++i) redone += TransformBlock(slot.Blocks[i], slot.Terms[i], memo);
    if (redone != 0) t.RedoneSteps.fetch_add(redone, std::memory_order_relaxed);
}

// A thread that runs out of work looks for more a while before it
// sleeps: a run takes tens of microseconds, waking a thread about as
// long. Not longer: on a busy machine a spinning thread takes the time of
// the one that decodes.
constexpr auto SpinTime = std::chrono::microseconds(20);

void Pause() {
#if defined(__SSE2__)
    _mm_pause();
#endif
}

// Spins until `ready` holds, or for SpinTime; true when it holds.
template <typename Ready>
bool SpinFor(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + SpinTime;
    do
        for (int spin = 0; spin < 32; ++spin) {
            if (ready()) return true;
            Pause();
        }
    while (std::chrono::steady_clock::now() < until);
    return ready();
}

// Takes the next run decoded and not yet taken; false when there is none.
bool TakeRun(SplashThreads& t, size_t& slot) {
    uint64_t taken = t.Taken.load();
    do
        if (taken >= t.Decoded.load()) return false;
    while (!t.Taken.compare_exchange_weak(taken, taken + 1));
    slot = static_cast<size_t>(taken % t.Ring.size());
    return true;
}

// The inverse DCT of a run taken, and word of it to the calling thread
// if it sleeps (the flags are sequentially consistent, so that either
// it sees the run done or this thread sees it waiting).
void Transform(SplashThreads& t, size_t slot, FlatSampleMemo& memo) {
    TransformRun(t, *t.Ring[slot], memo);
    t.Ring[slot]->Transformed.store(true);
    if (t.DrawerWaiting.load()) {
        const std::lock_guard<std::mutex> guard(t.Lock);
        t.RunTransformed.notify_one();
    }
}

// A worker: runs decoded and not yet taken, transformed one after the
// other; it sleeps only when it has found none for a while, until the
// threads stop.
void Work(SplashThreads& t) {
    // The inverse DCT's arithmetic on this thread, whatever it inherited.
    SetInverseDctFloatingPoint();
    t.WorkersStarted.fetch_add(1);
    FlatSampleMemo memo{};
    const auto runWaits = [&] { return t.Taken.load() < t.Decoded.load(); };
    while (!t.Stopping.load()) {
        size_t slot = 0;
        if (TakeRun(t, slot)) {
            Transform(t, slot, memo);
            t.WorkerRuns.fetch_add(1, std::memory_order_relaxed);
            continue;
        }
        t.SpinningWorkers.fetch_add(1);
        const bool found = SpinFor([&] { return runWaits() || t.Stopping.load(); });
        t.SpinningWorkers.fetch_sub(1);
        if (!found) {
            std::unique_lock<std::mutex> lock(t.Lock);
            ++t.IdleWorkers;
            t.RunDecoded.wait(lock, [&] { return runWaits() || t.Stopping.load(); });
            --t.IdleWorkers;
        }
    }
}

// Wakes a sleeping worker for the runs decoded, unless one that looks for
// work will take them (a wake is a system call, as long as a run's
// decoding on a busy machine). A worker that stops looking and goes to
// sleep checks for work under the lock first, so no run is left.
void WakeWorker(SplashThreads& t) {
    // Nor for a single run: the busy ones take it as they finish.
    if (t.SpinningWorkers.load() > 0 || t.Decoded.load() - t.Taken.load() < 2) return;
    const std::lock_guard<std::mutex> guard(t.Lock);
    if (t.IdleWorkers > 0) t.RunDecoded.notify_one();
}

// Wakes a worker that sleeps, or starts another; false when all are
// running and no more may start.
bool AnotherWorker(SplashThreads& t) {
    const std::lock_guard<std::mutex> guard(t.Lock);
    if (t.IdleWorkers > 0) {
        t.RunDecoded.notify_one();
        return true;
    }
    if (t.Workers.size() == t.MostWorkers) return false;
    t.Workers.emplace_back(Work, std::ref(t));
    return true;
}

enum class Step { RowDrawn, ScanDone, Continue };

// One step of the calling thread: draws the oldest run when it is
// transformed, else decodes another when there is room, else transforms
// one itself, else waits for the oldest.
Step Advance(SplashThreads& t, int16_t& SplashStatus, const SplashRequest& request) {
    const size_t ring = t.Ring.size();
    const uint64_t decoded = t.Decoded.load();
    const auto oldestReady = [&] { return t.Ring[t.Drawn % ring]->Transformed.load(); };
    if (t.Drawn < decoded && oldestReady()) {
        SplashRunSlot& slot = *t.Ring[t.Drawn % ring];
        DrawSplashBlocks(slot.Run, slot.Blocks, request);
        slot.Transformed.store(false);
        ++t.Drawn;
        return slot.Run.EndsRow ? Step::RowDrawn : Step::Continue;
    }
    if (!t.ScanDecoded && decoded - t.Drawn < ring) {
        SplashRunSlot& slot = *t.Ring[decoded % ring];
        slot.Run = DecodeSplashBlocks(BlocksPerRun, slot.Blocks, slot.Terms, SplashStatus, request);
        if (slot.Run.Count == 0 && !slot.Run.EndsRow) {
            t.ScanDecoded = true;
        } else {
            t.Decoded.store(decoded + 1);
            WakeWorker(t);
        }
        return Step::Continue;
    }
    if (t.ScanDecoded && t.Drawn == decoded) {
        t.ScanDecoded = false;   // for the next picture
        return Step::ScanDone;
    }
    // The ring is full and its oldest run not done. When runs wait that
    // no worker has taken, the workers do not keep up: one asleep is
    // woken, else another one started (one at a time, while more may
    // start); else this thread lends a hand; else it waits.
    size_t slot = 0;
    if (t.Taken.load() < t.Decoded.load() && t.WorkersStarted.load() == t.Workers.size() &&
        AnotherWorker(t)) {
    } else if ((t.CallerTransforms || t.MostWorkers == 0) && TakeRun(t, slot)) {
        Transform(t, slot, t.Memo);
    } else if (!SpinFor(oldestReady)) {
        std::unique_lock<std::mutex> lock(t.Lock);
        t.DrawerWaiting.store(true);
        t.RunTransformed.wait(lock, oldestReady);
        t.DrawerWaiting.store(false);
    }
    return Step::Continue;
}

}  // namespace

int SplashThreadCount(int requested) {
    if (!ThreadsAvailable()) return 1;
    if (requested > 0) return requested;
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int>(cores);
}

SplashThreads::SplashThreads(int threads) : MostWorkers(static_cast<size_t>(SplashThreadCount(threads) - 1)) {
    Ring.resize(RingSize(MostWorkers));
    for (auto& slot : Ring) slot = std::make_unique<SplashRunSlot>();
    // The path of the inverse DCT chosen, and the cosines made, before any
    // worker transforms a block.
    InverseDctPath();
    // One worker from the start; more as runs wait for one.
    if (MostWorkers > 0) Workers.emplace_back(Work, std::ref(*this));
}

SplashThreads::~SplashThreads() {
    {
        const std::lock_guard<std::mutex> guard(Lock);
        Stopping.store(true);
    }
    RunDecoded.notify_all();
    for (std::thread& worker : Workers) worker.join();
}

// The scan is decoded ahead of the drawing; a row already decoded when
// the call comes is only drawn. Once a fault of the services has unwound
// a call, the threads are good for nothing but their end.
bool DecodeSplashRowOnThreads(SplashThreads& t, int16_t& SplashStatus, const SplashRequest& request) {
    SetInverseDctFloatingPoint();   // for the runs this thread transforms
    for (;;) {
        switch (Advance(t, SplashStatus, request)) {
        case Step::RowDrawn: return true;
        case Step::ScanDone: return false;
        case Step::Continue: break;
        }
    }
}

void ShowSplashOnThreads(SplashThreads& threads, int16_t& SplashStatus, const SplashRequest& request) {
    if (!BeginSplash(SplashStatus, request)) return;
    while (DecodeSplashRowOnThreads(threads, SplashStatus, request)) {
    }
    EndSplash(SplashStatus);
}
