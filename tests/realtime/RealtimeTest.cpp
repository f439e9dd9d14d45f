// Guards the audio path: every heap call, lock and blocking wait made on the
// rendering thread while processBlock runs is counted. The C library's
// allocator, operator new and delete, the pthread mutex locks, the condition
// and semaphore waits and the sleeps are replaced for this whole executable;
// each replacement counts on the thread that asked for counting and then hands
// the call to the original.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <malloc.h>
#include <pthread.h>
#include <semaphore.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <new>
#include <thread>

namespace
{
// Indexes both counts and kindNames; numKinds is the number of kinds and the length of both
// arrays.
enum Kind
{
    allocation,
    release,
    locking,
    waiting,
    numKinds
};

// Must stay in the same order as Kind, since failure messages look a name up by the kind's value.
const char* const kindNames[numKinds] = { "allocations", "frees", "locks", "waits" };

// Plain thread-locals of the executable itself: reading them needs no
// allocation, so the allocator's replacements may use them.
thread_local bool counting = false;
// One counter per Kind for each thread, so one thread's calls never add to another thread's
// totals.
thread_local long counts[numKinds] {};

// Called first by every replacement; it adds to the calling thread's count only while a Counter is
// alive on that thread.
void note (Kind kind) noexcept
{
    if (counting)
        ++counts[kind];
}

// Marks a scope of counting. The constructor zeroes the counts before it turns counting on, so a
// scope never sees what an earlier scope counted. Read counts before the scope ends if the reading
// must not include the calls made by the Counter's own destruction.
struct Counter
{
    Counter()
    {
        for (auto& c : counts)
            c = 0;
        counting = true;
    }
    // Only the flag is cleared: the counts keep their values until the next Counter zeroes them.
    ~Counter() { counting = false; }
};

// dlsym may ask for memory itself (calloc for its error state) while an
// original is looked up: those requests come from this static buffer, whose
// blocks stay zeroed until used and are never handed back.
alignas (std::max_align_t) char bootstrap[8192];
// Atomic, so threads resolving at the same time get separate offsets. It grows even when a request
// no longer fits.
std::atomic<std::size_t> bootstrapUsed { 0 };
// Set only while dlsym runs on this thread. While it is set, malloc, calloc and realloc take
// memory from the bootstrap buffer instead of calling an original that is not resolved yet, which
// would recurse into dlsym.
thread_local bool resolving = false;

// A plain address range test. free uses it to skip bootstrap blocks, and realloc uses it to move
// them to the real heap.
bool fromBootstrap (const void* p) noexcept
{
    const auto* c = static_cast<const char*> (p);
    return c >= bootstrap && c < bootstrap + sizeof (bootstrap);
}

// Rounds each request up to a multiple of max_align_t's alignment, so every block stays aligned.
// With an alignment of 16, a request of 20 bytes takes 32. Returns null once the buffer cannot
// hold the rounded block.
void* bootstrapAlloc (std::size_t size) noexcept
{
    const std::size_t step = (size + alignof (std::max_align_t) - 1) & ~(alignof (std::max_align_t) - 1);
    const std::size_t at = bootstrapUsed.fetch_add (step);
    return at + step <= sizeof (bootstrap) ? bootstrap + at : nullptr;
}

// The next definition of a replaced function (the C library's), looked up on
// first use. Constant-initialised, so it works before any constructor has run.
template <typename Fn>
struct Original
{
    // The symbol looked up with RTLD_NEXT, which skips this executable's own definition and finds
    // the next one.
    const char* name;
    // Null until the first get, then it caches the resolved pointer.
    std::atomic<Fn> fn { nullptr };

    // The acquire load pairs with the release store below, so a thread that sees the pointer sees
    // it fully written. Threads that race on the first call each look the name up and store their
    // result.
    Fn get() noexcept
    {
        Fn f = fn.load (std::memory_order_acquire);
        if (f == nullptr)
        {
            // Must be set around dlsym: any allocation dlsym makes on this thread re-enters
            // malloc, calloc or realloc, and those return bootstrap memory only while this flag is
            // set.
            resolving = true;
            f = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, name));
            resolving = false;
            // Without an original there is nothing to forward the call to, so the process stops
            // rather than return a made-up result.
            if (f == nullptr)
                std::abort();
            fn.store (f, std::memory_order_release);
        }
        return f;
    }
};

// One lookup per replaced function. Each replacement below counts its call and then forwards it to
// the matching entry here.
Original<void* (*) (std::size_t)> realMalloc { "malloc" };
Original<void* (*) (std::size_t, std::size_t)> realCalloc { "calloc" };
Original<void* (*) (void*, std::size_t)> realRealloc { "realloc" };
Original<void (*) (void*)> realFree { "free" };
Original<int (*) (void**, std::size_t, std::size_t)> realPosixMemalign { "posix_memalign" };
Original<void* (*) (std::size_t, std::size_t)> realAlignedAlloc { "aligned_alloc" };
Original<void* (*) (std::size_t, std::size_t)> realMemalign { "memalign" };
Original<void* (*) (std::size_t)> realValloc { "valloc" };
Original<void* (*) (std::size_t)> realPvalloc { "pvalloc" };
Original<int (*) (pthread_mutex_t*)> realMutexLock { "pthread_mutex_lock" };
Original<int (*) (pthread_mutex_t*)> realMutexTrylock { "pthread_mutex_trylock" };
Original<int (*) (pthread_cond_t*, pthread_mutex_t*)> realCondWait { "pthread_cond_wait" };
Original<int (*) (pthread_cond_t*, pthread_mutex_t*, const timespec*)> realCondTimedwait { "pthread_cond_timedwait" };
Original<int (*) (pthread_cond_t*, pthread_mutex_t*, clockid_t, const timespec*)> realCondClockwait { "pthread_cond_clockwait" };
Original<int (*) (sem_t*)> realSemWait { "sem_wait" };
Original<int (*) (sem_t*, const timespec*)> realSemTimedwait { "sem_timedwait" };
Original<int (*) (sem_t*, clockid_t, const timespec*)> realSemClockwait { "sem_clockwait" };
Original<int (*) (const timespec*, timespec*)> realNanosleep { "nanosleep" };
Original<int (*) (clockid_t, int, const timespec*, timespec*)> realClockNanosleep { "clock_nanosleep" };
Original<int (*) (useconds_t)> realUsleep { "usleep" };
Original<unsigned (*) (unsigned)> realSleep { "sleep" };

// Goes through the replaced malloc, so operator new is counted as an allocation. A size of 0
// becomes 1, so new still returns a distinct non-null pointer.
void* newOrThrow (std::size_t size)
{
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// posix_memalign rejects alignments smaller than a pointer. Raising the alignment to at least
// sizeof (void*) turns a request for 4 into 8 on a 64-bit target. Failure is reported as
// bad_alloc, as the aligned operator new requires.
void* alignedNewOrThrow (std::size_t size, std::align_val_t align)
{
    void* p = nullptr;
    if (posix_memalign (&p, std::max ((std::size_t) align, sizeof (void*)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}
} // namespace

extern "C"
{
// While an original is being resolved, requests are served from the bootstrap buffer and are not
// counted.
void* malloc (std::size_t size) __THROW
{
    if (resolving)
        return bootstrapAlloc (size);
    note (allocation);
    return realMalloc.get() (size);
}

void* calloc (std::size_t count, std::size_t size) __THROW
{
    if (resolving)
        return bootstrapAlloc (count * size);
    note (allocation);
    return realCalloc.get() (count, size);
}

// A bootstrap block is moved to the real heap and never returned to the bootstrap buffer. Its size
// is not recorded, so the copy runs at most to the buffer's end. For example, a block at offset
// 8000 that grows to 500 bytes copies min (500, 192) = 192 bytes.
void* realloc (void* p, std::size_t size) __THROW
{
    if (resolving)
        return bootstrapAlloc (size);
    note (allocation);
    if (fromBootstrap (p))
    {
        void* moved = realMalloc.get() (size);
        if (moved != nullptr)
            std::memcpy (moved, p, std::min (size, (std::size_t) (bootstrap + sizeof (bootstrap) - static_cast<char*> (p))));
        return moved;
    }
    return realRealloc.get() (p, size);
}

// Bootstrap blocks never reach the real free, which did not hand them out. A null pointer returns
// before note, so it is not counted.
void free (void* p) __THROW
{
    if (p == nullptr || fromBootstrap (p))
        return;
    note (release);
    realFree.get() (p);
}

// From here to the end of the block, each replacement only counts its call and forwards it.
int posix_memalign (void** out, std::size_t align, std::size_t size) __THROW
{
    note (allocation);
    return realPosixMemalign.get() (out, align, size);
}

void* aligned_alloc (std::size_t align, std::size_t size) __THROW
{
    note (allocation);
    return realAlignedAlloc.get() (align, size);
}

void* memalign (std::size_t align, std::size_t size) __THROW
{
    note (allocation);
    return realMemalign.get() (align, size);
}

void* valloc (std::size_t size) __THROW
{
    note (allocation);
    return realValloc.get() (size);
}

void* pvalloc (std::size_t size) __THROW
{
    note (allocation);
    return realPvalloc.get() (size);
}

// Both lock and trylock count as locking, whether or not the mutex was free.
int pthread_mutex_lock (pthread_mutex_t* m) __THROW
{
    note (locking);
    return realMutexLock.get() (m);
}

int pthread_mutex_trylock (pthread_mutex_t* m) __THROW
{
    note (locking);
    return realMutexTrylock.get() (m);
}

// Each wait is counted on entry, before the original decides whether to block. A wait that times
// out at once still counts.
int pthread_cond_wait (pthread_cond_t* c, pthread_mutex_t* m)
{
    note (waiting);
    return realCondWait.get() (c, m);
}

int pthread_cond_timedwait (pthread_cond_t* c, pthread_mutex_t* m, const timespec* until)
{
    note (waiting);
    return realCondTimedwait.get() (c, m, until);
}

int pthread_cond_clockwait (pthread_cond_t* c, pthread_mutex_t* m, clockid_t clock, const timespec* until)
{
    note (waiting);
    return realCondClockwait.get() (c, m, clock, until);
}

int sem_wait (sem_t* s)
{
    note (waiting);
    return realSemWait.get() (s);
}

int sem_timedwait (sem_t* s, const timespec* until)
{
    note (waiting);
    return realSemTimedwait.get() (s, until);
}

int sem_clockwait (sem_t* s, clockid_t clock, const timespec* until)
{
    note (waiting);
    return realSemClockwait.get() (s, clock, until);
}

// Sleeps are counted under the same kind as the waits.
int nanosleep (const timespec* duration, timespec* left)
{
    note (waiting);
    return realNanosleep.get() (duration, left);
}

int clock_nanosleep (clockid_t clock, int flags, const timespec* duration, timespec* left)
{
    note (waiting);
    return realClockNanosleep.get() (clock, flags, duration, left);
}

int usleep (useconds_t microseconds)
{
    note (waiting);
    return realUsleep.get() (microseconds);
}

unsigned sleep (unsigned seconds)
{
    note (waiting);
    return realSleep.get() (seconds);
}
} // extern "C"

// operator new and delete go through the counted malloc and free.
void* operator new (std::size_t size) { return newOrThrow (size); }
void* operator new[] (std::size_t size) { return newOrThrow (size); }
// The nothrow forms turn a bad_alloc from newOrThrow into a null result.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return newOrThrow (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return newOrThrow (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return alignedNewOrThrow (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return alignedNewOrThrow (size, a); }
// Every delete form ends in the replaced free and is counted as a release. The size and alignment
// arguments are not needed, because every block came from malloc or posix_memalign, and free
// releases both.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

namespace
{
// Where the probes leave what they made, so the compiler cannot drop a pair of
// allocation and free as unused.
void* volatile sink = nullptr;

// Time zero has already passed on the realtime and monotonic clocks, so a timed wait with this
// deadline returns at once but still goes through the replacement.
timespec pastDeadline()
{
    return timespec { 0, 0 };
}

// Uses the pthread calls directly, so the probes reach the replacements without a framework
// wrapper in between.
struct RawMutex
{
    RawMutex() { pthread_mutex_init (&m, nullptr); }
    ~RawMutex() { pthread_mutex_destroy (&m); }
    pthread_mutex_t m;
};

struct RawCondition
{
    RawCondition() { pthread_cond_init (&c, nullptr); }
    ~RawCondition() { pthread_cond_destroy (&c); }
    pthread_cond_t c;
};
} // namespace

// A deliberate call of each kind on the counting thread must be seen: the raw
// functions, and the framework's own ways of reaching them.
TEST (Realtime, EveryReplacementCountsOnTheCountingThread)
{
    struct Probe
    {
        const char* what;
        Kind kind;
        std::function<void()> call;
    };
    // Order matters: the realloc probe grows the block that the calloc probe left in sink, free
    // releases that block, and the delete probe releases the int made by the new probe.
    const Probe probes[] = {
        { "malloc", allocation, [] { sink = std::malloc (24); } },
        { "calloc", allocation, [] { sink = std::calloc (3, 8); } },
        { "realloc", allocation, [] { sink = std::realloc (sink, 4096); } },
        { "free", release, [] { std::free (sink); } },
        { "posix_memalign", allocation, [] { void* p = nullptr; (void) posix_memalign (&p, 64, 64); sink = p; } },
        { "aligned_alloc", allocation, [] { sink = aligned_alloc (64, 128); } },
        { "memalign", allocation, [] { sink = memalign (64, 64); } },
        { "valloc", allocation, [] { sink = valloc (64); } },
        { "pvalloc", allocation, [] { sink = pvalloc (64); } },
        { "operator new", allocation, [] { sink = new int (7); } },
        { "operator delete", release, [] { delete static_cast<int*> (sink); } },
        { "operator new[] aligned", allocation, [] { sink = new (std::align_val_t (64)) float[16]; } },
        { "juce::HeapBlock", allocation, [] { juce::HeapBlock<float> block (256); sink = block.get(); } },
        { "juce::AudioBuffer", allocation, [] { juce::AudioBuffer<float> b (2, 256); sink = b.getWritePointer (0); } },
        { "juce::MemoryBlock", allocation, [] { juce::MemoryBlock m (100); sink = m.getData(); } },
        { "pthread_mutex_lock", locking, [] { static RawMutex r; pthread_mutex_lock (&r.m); pthread_mutex_unlock (&r.m); } },
        { "pthread_mutex_trylock", locking, [] { static RawMutex r; if (pthread_mutex_trylock (&r.m) == 0) pthread_mutex_unlock (&r.m); } },
        { "std::mutex", locking, [] { static std::mutex m; const std::lock_guard<std::mutex> g (m); } },
        { "juce::CriticalSection", locking, [] { static juce::CriticalSection cs; const juce::ScopedLock sl (cs); } },
        { "juce::CriticalSection::tryEnter", locking, [] { static juce::CriticalSection cs; if (cs.tryEnter()) cs.exit(); } },
        { "pthread_cond_wait", waiting, [] {
              RawMutex r;
              RawCondition cv;
              auto* m = &r.m;
              bool ready = false;
              // Locked before the helper starts, so the helper blocks on the mutex until
              // pthread_cond_wait releases it.
              pthread_mutex_lock (m);
              // The helper can set the flag only once the wait below has
              // released the mutex, so at least one wait happens.
              std::thread helper ([&] {
                  pthread_mutex_lock (m);
                  ready = true;
                  pthread_cond_signal (&cv.c);
                  pthread_mutex_unlock (m);
              });
              // The loop also covers spurious wakeups. Only the helper's signal, sent after ready
              // is set, ends it.
              while (! ready)
                  pthread_cond_wait (&cv.c, m);
              pthread_mutex_unlock (m);
              // Joined after the unlock, because the helper may still need the mutex to finish.
              helper.join();
          } },
        { "pthread_cond_timedwait", waiting, [] {
              static RawMutex r;
              static RawCondition cv;
              const auto until = pastDeadline();
              pthread_mutex_lock (&r.m);
              // Returns straight away because the deadline has passed. The test only needs the
              // call to happen.
              pthread_cond_timedwait (&cv.c, &r.m, &until);
              pthread_mutex_unlock (&r.m);
          } },
        { "pthread_cond_clockwait", waiting, [] {
              static RawMutex r;
              static RawCondition cv;
              const auto until = pastDeadline();
              pthread_mutex_lock (&r.m);
              pthread_cond_clockwait (&cv.c, &r.m, CLOCK_MONOTONIC, &until);
              pthread_mutex_unlock (&r.m);
          } },
        { "std::condition_variable::wait_for", waiting, [] {
              static std::mutex m;
              static std::condition_variable cv;
              std::unique_lock<std::mutex> l (m);
              cv.wait_for (l, std::chrono::microseconds (1));
          } },
        { "juce::WaitableEvent::wait", waiting, [] { static juce::WaitableEvent e; e.wait (1); } },
        { "sem_wait", waiting, [] { sem_t s; sem_init (&s, 0, 1); sem_wait (&s); sem_destroy (&s); } },
        { "sem_timedwait", waiting, [] { sem_t s; sem_init (&s, 0, 0); const auto until = pastDeadline(); sem_timedwait (&s, &until); sem_destroy (&s); } },
        { "sem_clockwait", waiting, [] { sem_t s; sem_init (&s, 0, 0); const auto until = pastDeadline(); sem_clockwait (&s, CLOCK_MONOTONIC, &until); sem_destroy (&s); } },
        { "nanosleep", waiting, [] { const timespec t { 0, 1 }; nanosleep (&t, nullptr); } },
        { "clock_nanosleep", waiting, [] { const timespec t { 0, 1 }; clock_nanosleep (CLOCK_MONOTONIC, 0, &t, nullptr); } },
        { "usleep", waiting, [] { usleep (1); } },
        { "sleep", waiting, [] { sleep (0); } },
        { "std::this_thread::sleep_for", waiting, [] { std::this_thread::sleep_for (std::chrono::nanoseconds (1)); } },
        { "juce::Thread::sleep", waiting, [] { juce::Thread::sleep (0); } },
    };

    // Each probe runs in its own Counter scope, so a probe is credited only with what its own call
    // did.
    for (const auto& probe : probes)
    {
        long seen;
        {
            Counter counter;
            probe.call();
            // Read inside the scope, so the counter's own destruction adds nothing to what is
            // checked.
            seen = counts[probe.kind];
        }
        EXPECT_GE (seen, 1) << probe.what << " was not counted among the " << kindNames[probe.kind];
    }

    // Another thread's calls are not counted (starting it allocates on this
    // thread, so only its frees and waits are looked at).
    long seen;
    {
        Counter counter;
        // The new thread's counting flag starts false, so its malloc, free and usleep are not
        // counted even though this thread is counting.
        std::thread other ([] { std::free (std::malloc (32)); usleep (1); });
        other.join();
        seen = counts[release] + counts[waiting];
    }
    EXPECT_EQ (seen, 0);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocksNorWaits)
{
    // The whole run happens twice, for stereo and then mono.
    for (int channels : { 2, 1 })
    {
        testhost::Host host (channels, 48000.0, 512);
        host.setTempo (128.0);
        auto& fx = host.fx();
        // A fixed seed makes every run choose the same values, events and block lengths.
        juce::Random rng (42);

        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (64);

        // Fills the first n samples with noise in [-0.5, 0.5). The view then presents those
        // samples as an n-sample buffer over the same channel memory. Only the render is counted;
        // the filling and the view fall outside the Counter. Any kind seen fails the test, and the
        // MIDI is cleared afterwards so each event reaches exactly one block.
        auto renderCounted = [&] (int n) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, rng.nextFloat() - 0.5f);
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
            long seen[numKinds];
            {
                Counter counter;
                host.render (view, midi);
                std::copy (counts, counts + numKinds, seen);
            }
            for (int k = 0; k < numKinds; ++k)
                EXPECT_EQ (seen[k], 0) << kindNames[k] << " in a block of " << n;
            midi.clear();
        };

        // A first full-length block before any parameter or MIDI change.
        renderCounted (512);

        auto params = fx.getParameters();
        for (int round = 0; round < 3; ++round)
        {
            // For every parameter: a new random value, then random MIDI and clear requests, then
            // one block of random length from 1 to 512 samples.
            for (auto* p : params)
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                ranged->setValueNotifyingHost (rng.nextFloat());
                // In round 1 this overrides the random value just set.
                if (ranged->paramID == "algorithm_b" && round == 1)
                    ranged->setValueNotifyingHost (0.0f); // slot B off for a while

                // Note-ons use pitches 0 to 67 and note-offs 0 to 35, so some note-offs match no
                // held note. The three kinds of event go at sample offsets 0, 1 and 2.
                if (rng.nextInt (4) == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, rng.nextInt (68), (juce::uint8) 100), 0);
                if (rng.nextInt (6) == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, rng.nextInt (36)), 1);
                if (rng.nextInt (20) == 0)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 2);
                // Set from the test thread before the block, so the clear is handled inside a
                // counted render.
                if (rng.nextInt (10) == 0)
                    fx.clearRequested = true;

                renderCounted (1 + rng.nextInt (512));
            }

            // The wet filter automated in every block, both sections active.
            host.set ("on", 1.0f);
            // 100 blocks of random length, with all three filter parameters changed before each
            // one.
            for (int b = 0; b < 100; ++b)
            {
                for (const char* id : { "hpf", "lpf", "reso" })
                    fx.apvts.getParameter (id)->setValueNotifyingHost (rng.nextFloat());
                renderCounted (1 + rng.nextInt (512));
            }

            // Every algorithm in both slots, several blocks each.
            for (int a = 0; a < brx::kNumAlgos; ++a)
            {
                // Each algorithm in slot A, with the effect switched on again every time.
                host.set ("algorithm", (float) a);
                host.set ("algorithm_b", (float) (brx::kNumAlgos - a)); // slot B runs them in reverse
                host.set ("on", 1.0f);
                for (int b = 0; b < 4; ++b)
                {
                    // In the third of the four blocks, freeze flips between 0 and 1. The new state
                    // carries into the next algorithm, so each algorithm runs with freeze both on
                    // and off across the rounds.
                    if (b == 2)
                        host.set ("freeze", 1.0f - host.get ("freeze"));
                    // One note-on per block at offset 0, with a pitch from 36 to 67.
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + rng.nextInt (32), (juce::uint8) 100), 0);
                    renderCounted (512);
                }
            }
        }
    }
}
