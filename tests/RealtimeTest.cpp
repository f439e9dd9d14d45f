// Guards the audio path: counts heap allocations and mutex acquisitions made on
// the rendering thread while processBlock runs.
#include "TestHost.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <pthread.h>

#include <cstdlib>
#include <new>

namespace
{
// The counters are thread_local, so only the allocations and locks made on the thread that holds a
// Counter are counted; work on other threads goes unseen.
thread_local bool counting = false;
thread_local long allocations = 0;
thread_local long locks = 0;

// Backs each replaced plain operator new: a request for zero bytes asks malloc for one, so every
// call gets its own pointer, and a failure throws std::bad_alloc as operator new must.
void* countedAlloc (std::size_t size)
{
    if (counting)
        ++allocations;
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

// posix_memalign needs an alignment of at least sizeof(void*), so smaller requested alignments are
// raised to it; it reports failure with a nonzero result rather than a null pointer.
void* countedAlignedAlloc (std::size_t size, std::align_val_t align)
{
    if (counting)
        ++allocations;
    void* p = nullptr;
    if (posix_memalign (&p, std::max ((std::size_t) align, sizeof (void*)), size == 0 ? 1 : size) != 0)
        throw std::bad_alloc();
    return p;
}

// While in scope, resets both counts and turns counting on for the current thread; the test copies
// the counts out before it ends.
struct Counter
{
    Counter() { allocations = locks = 0; counting = true; }
    ~Counter() { counting = false; }
};
} // namespace

// Replacing the global allocation functions sends every new expression in this test program
// through the counters; the nothrow forms turn the exception back into a null pointer.
void* operator new (std::size_t size) { return countedAlloc (size); }
void* operator new[] (std::size_t size) { return countedAlloc (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { try { return countedAlloc (size); } catch (...) { return nullptr; } }
void* operator new (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return countedAlignedAlloc (size, a); }
// Memory from both malloc and posix_memalign is released with free, so every delete form, sized or
// aligned, ends in std::free.
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { std::free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { std::free (p); }

// Defined in the executable, this pthread_mutex_lock is found before the C library's; it counts
// the call and forwards to the next definition, which dlsym with RTLD_NEXT looks up once and keeps
// in a static.
extern "C" int pthread_mutex_lock (pthread_mutex_t* m)
{
    using Fn = int (*) (pthread_mutex_t*);
    static Fn real = reinterpret_cast<Fn> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++locks;
    return real (m);
}

TEST (Realtime, ProcessBlockNeitherAllocatesNorLocks)
{
    for (int channels : { 2, 1 })
    {
        // Runs the whole check for stereo and again for mono, each with a fresh host at 128 BPM.
        testhost::Host host (channels, 48000.0, 512);
        host.setTempo (128.0);
        auto& fx = host.fx();
        juce::Random rng (42);

        juce::AudioBuffer<float> block (channels, 512);
        juce::MidiBuffer midi;
        midi.ensureSize (64);
        long filterAllocations = 0;

        auto renderCounted = [&] (int n, bool filterMayChange) {
            for (int c = 0; c < channels; ++c)
                for (int i = 0; i < n; ++i)
                    block.setSample (c, i, rng.nextFloat() - 0.5f);
            // A buffer over block's own channel pointers that covers only n samples, so the
            // processor sees blocks of varying length; it is built before counting starts.
            juce::AudioBuffer<float> view (block.getArrayOfWritePointers(), channels, n);
            long a, l;
            {
                Counter counter;
                host.render (view, midi);
                // The counts are copied out inside the scope, before the Counter's destructor
                // stops counting.
                a = allocations;
                l = locks;
            }
            // Allocations in a block that follows a filter parameter change are summed rather than
            // refused; a lock is refused in every block.
            if (filterMayChange)
                filterAllocations += a;
            else
                EXPECT_EQ (a, 0) << "allocations in a block of " << n;
            EXPECT_EQ (l, 0) << "locks in a block of " << n;
            midi.clear();
        };

        // The first block may settle anything left lazy.
        renderCounted (512, true);

        const juce::StringArray filterIds { "hpf", "lpf", "reso" };
        auto params = fx.getParameters();
        for (int round = 0; round < 3; ++round)
        {
            for (auto* p : params)
            {
                auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p);
                const bool isFilter = filterIds.contains (ranged->paramID);
                // Each parameter gets a random normalised value and one block of 1 to 512 samples
                // follows; in round 1, algorithm_b is then forced to 0, turning slot B off.
                ranged->setValueNotifyingHost (rng.nextFloat());
                if (ranged->paramID == "algorithm_b" && round == 1)
                    ranged->setValueNotifyingHost (0.0f); // slot B off for a while

                // Random note-ons, note-offs, all-notes-off messages and clear requests land in
                // some blocks, so their handling is counted too.
                if (rng.nextInt (4) == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, rng.nextInt (68), (juce::uint8) 100), 0);
                if (rng.nextInt (6) == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, rng.nextInt (36)), 1);
                if (rng.nextInt (20) == 0)
                    midi.addEvent (juce::MidiMessage::allNotesOff (1), 2);
                if (rng.nextInt (10) == 0)
                    fx.clearRequested = true;

                renderCounted (1 + rng.nextInt (512), isFilter);
            }

            // Every algorithm in both slots, several blocks each.
            for (int a = 0; a < 11; ++a)
            {
                host.set ("algorithm", (float) a);
                // Slot B runs through the algorithms in reverse: a = 0 sets algorithm_b to 11
                // (algorithm 10), and a = 10 sets it to 1 (algorithm 0).
                host.set ("algorithm_b", (float) (10 - a + 1));
                host.set ("on", 1.0f);
                for (int b = 0; b < 4; ++b)
                {
                    // Freeze is toggled at the third of the four blocks, so each pair of slots
                    // renders on both sides of a freeze change.
                    if (b == 2)
                        host.set ("freeze", 1.0f - host.get ("freeze"));
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + rng.nextInt (32), (juce::uint8) 100), 0);
                    renderCounted (512, false);
                }
            }
        }
        // New filter coefficients are the one allowed allocation; seeing them
        // shows the counter works.
        EXPECT_GT (filterAllocations, 0);
    }
}

TEST (Realtime, CounterSeesLocks)
{
    juce::CriticalSection cs;
    Counter counter;
    {
        const juce::ScopedLock sl (cs);
    }
    // Locking a juce::CriticalSection here goes through pthread_mutex_lock, so exactly one count
    // shows that the interposed function is reached.
    EXPECT_EQ (locks, 1);
}
