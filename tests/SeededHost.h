#pragma once

#include "AlgoTestSupport.h"
#include "TestHost.h"

#include <type_traits>

namespace testhost
{
// The one place that fixes every random draw of a processor: seeds the
// generator of every algorithm that draws, in both banks, and both drift
// modulators, then prepares the processor (again), so that the modulators'
// first segments, drawn in preparation, come from the seed too.
inline void seedAndPrepare (Host& host, juce::int64 seed)
{
    auto& fx = host.fx();
    juce::int64 next = seed;
    for (auto* bank : { &fx.bankA, &fx.bankB })
        bank->forEach ([&next] (auto& algo) {
            if constexpr (algotest::DrawsRandom<std::decay_t<decltype (algo)>>::value)
                algotest::seedRandom (algo, ++next);
        });
    ProcessorTestAccess::driftMod (fx, 0).rng.setSeed (++next);
    ProcessorTestAccess::driftMod (fx, 1).rng.setSeed (++next);
    host.prepare (host.sampleRate, host.blockSize);
}
} // namespace testhost
