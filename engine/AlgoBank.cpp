/*
 * Runs prepare and clear over the bank's states through forEach; visState stays nullptr when visit
 * matches no index.
 */
#include "AlgoBank.h"

void AlgoBank::prepare (double sampleRate, int)
{
    forEach ([sampleRate] (auto& algo) { algo.prepare (sampleRate); });
}

void AlgoBank::clearAll() noexcept
{
    forEach ([] (auto& algo) { algo.clear(); });
}

bryndle::VisState* AlgoBank::visState (int i) noexcept
{
    bryndle::VisState* result = nullptr;
    visit (i, [&result] (auto& algo) { result = &algo.vis; });
    return result;
}
