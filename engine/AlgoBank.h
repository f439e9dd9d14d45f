#pragma once

#include "AlgoCommon.h"
#include "Amen.h"
#include "Barcode.h"
#include "Cranes.h"
#include "Glaciers.h"
#include "Glut.h"
#include "Greyhole.h"
#include "Otis.h"
#include "Pools.h"
#include "Reels.h"
#include "Rpls.h"
#include "Slicer.h"

#include <type_traits>
#include <utility>

// The contract every algorithm state keeps with the bank and the slot frame,
// written once and checked at compile time for each member the bank holds:
//   - a plain structure (no virtual operations) with its display block `vis`,
//     its `sampleRate` and block parameters `params` that carry at least on,
//     frozen, mix and width;
//   - void prepare (double sampleRate): allocates and zeroes its buffers (the
//     only call that may allocate);
//   - void clear() noexcept: the clear request, on the audio thread;
//   - void setup (const SlotInput&) noexcept: takes the block's values, clamped;
//   - bool ready (int numChannels) const noexcept: whether the block runs;
//   - float process (float* ch0, float* ch1, int numSamples) noexcept: the
//     sample loop in place (ch1 null for a one-channel block), returning the
//     level sum of the block.
namespace bryndle::contract
{
struct Missing
{
};

template <typename Void, template <typename> class Op, typename Algo>
struct Detect
{
    using type = Missing;
};

template <template <typename> class Op, typename Algo>
struct Detect<std::void_t<Op<Algo>>, Op, Algo>
{
    using type = Op<Algo>;
};

// The type of an expression on Algo, or Missing when it is ill-formed.
template <template <typename> class Op, typename Algo>
using TypeOf = typename Detect<void, Op, Algo>::type;

template <typename A> using VisOf = decltype (std::declval<A&>().vis);
template <typename A> using SampleRateOf = decltype (std::declval<A&>().sampleRate);
template <typename A> using OnOf = decltype (std::declval<A&>().params.on);
template <typename A> using FrozenOf = decltype (std::declval<A&>().params.frozen);
template <typename A> using MixOf = decltype (std::declval<A&>().params.mix);
template <typename A> using WidthOf = decltype (std::declval<A&>().params.width);
template <typename A> using PrepareCall = decltype (std::declval<A&>().prepare (double {}));
template <typename A> using ClearCall = std::enable_if_t<noexcept (std::declval<A&>().clear()), decltype (std::declval<A&>().clear())>;
template <typename A> using SetupCall = std::enable_if_t<noexcept (std::declval<A&>().setup (std::declval<const SlotInput&>())),
                                                         decltype (std::declval<A&>().setup (std::declval<const SlotInput&>()))>;
template <typename A> using ReadyCall = std::enable_if_t<noexcept (std::declval<const A&>().ready (int {})),
                                                         decltype (std::declval<const A&>().ready (int {}))>;
template <typename A> using ProcessCall = std::enable_if_t<noexcept (std::declval<A&>().process (std::declval<float*>(), std::declval<float*>(), int {})),
                                                           decltype (std::declval<A&>().process (std::declval<float*>(), std::declval<float*>(), int {}))>;

template <typename Algo>
constexpr bool check()
{
    static_assert (! std::is_polymorphic_v<Algo>, "an algorithm state is a plain structure without virtual operations");
    static_assert (std::is_same_v<TypeOf<VisOf, Algo>, VisState>, "an algorithm state needs its display block: VisState vis");
    static_assert (std::is_same_v<TypeOf<SampleRateOf, Algo>, double>, "an algorithm state needs double sampleRate");
    static_assert (std::is_same_v<TypeOf<OnOf, Algo>, bool> && std::is_same_v<TypeOf<FrozenOf, Algo>, bool>,
                   "block parameters need bool params.on and bool params.frozen");
    static_assert (std::is_same_v<TypeOf<MixOf, Algo>, float> && std::is_same_v<TypeOf<WidthOf, Algo>, float>,
                   "block parameters need float params.mix and float params.width");
    static_assert (std::is_same_v<TypeOf<PrepareCall, Algo>, void>, "an algorithm needs void prepare (double sampleRate)");
    static_assert (std::is_same_v<TypeOf<ClearCall, Algo>, void>, "an algorithm needs void clear() noexcept");
    static_assert (std::is_same_v<TypeOf<SetupCall, Algo>, void>, "an algorithm needs void setup (const SlotInput&) noexcept");
    static_assert (std::is_same_v<TypeOf<ReadyCall, Algo>, bool>, "an algorithm needs bool ready (int numChannels) const noexcept");
    static_assert (std::is_same_v<TypeOf<ProcessCall, Algo>, float>,
                   "an algorithm needs float process (float* ch0, float* ch1, int numSamples) noexcept returning the level sum");
    return true;
}
} // namespace bryndle::contract

// All eleven algorithm states of one slot, held at once for the processor's whole
// life, so switching algorithms never allocates, resets or copies anything.
class AlgoBank
{
public:
    AlgoBank() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void clearAll() noexcept;

    // Calls fn with the member of algorithm index i (0..10); other indices do nothing.
    // Every member it hands out keeps the algorithm contract above.
    template <typename Fn>
    void visit (int i, Fn&& fn)
    {
        static_assert (bryndle::contract::check<bryndle::Rpls>() && bryndle::contract::check<bryndle::Glut>()
                       && bryndle::contract::check<bryndle::Cranes>() && bryndle::contract::check<bryndle::Barcode>()
                       && bryndle::contract::check<bryndle::Reels>() && bryndle::contract::check<bryndle::Glaciers>()
                       && bryndle::contract::check<bryndle::Otis>() && bryndle::contract::check<bryndle::Pools>()
                       && bryndle::contract::check<bryndle::Amen>() && bryndle::contract::check<bryndle::Greyhole>()
                       && bryndle::contract::check<bryndle::Slicer>());
        switch (i)
        {
            case 0: fn (rpls); break;
            case 1: fn (glut); break;
            case 2: fn (cranes); break;
            case 3: fn (barcode); break;
            case 4: fn (reels); break;
            case 5: fn (glaciers); break;
            case 6: fn (otis); break;
            case 7: fn (pools); break;
            case 8: fn (amen); break;
            case 9: fn (greyhole); break;
            case 10: fn (slicer); break;
            default: break;
        }
    }

    template <typename Fn>
    void forEach (Fn&& fn)
    {
        for (int i = 0; i < brx::kNumAlgos; ++i)
            visit (i, fn);
    }

    // The display block of algorithm i, or nullptr outside 0..10.
    bryndle::VisState* visState (int i) noexcept;

    bryndle::Rpls rpls;
    bryndle::Glut glut;
    bryndle::Cranes cranes;
    bryndle::Barcode barcode;
    bryndle::Reels reels;
    bryndle::Glaciers glaciers;
    bryndle::Otis otis;
    bryndle::Pools pools;
    bryndle::Amen amen;
    bryndle::Greyhole greyhole;
    bryndle::Slicer slicer;

private:
    JUCE_DECLARE_NON_COPYABLE (AlgoBank)
};
