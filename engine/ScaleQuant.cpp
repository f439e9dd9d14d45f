/*
 * Snaps a semitone pitch to the nearest note of one of four fixed scales by checking every degree
 * in the pitch's octave and the octave on each side. Any other scale number returns the pitch
 * unchanged.
 */
#include "ScaleQuant.h"

#include <cmath>
#include <iterator>

namespace bryndle
{
float ScaleQuant::quantize (float semitones, int scale) noexcept
{
    static constexpr int majorD[] = { 0, 2, 4, 5, 7, 9, 11 };
    static constexpr int minorD[] = { 0, 2, 3, 5, 7, 8, 10 };
    static constexpr int pentaD[] = { 0, 2, 4, 7, 9 };
    static constexpr int oct5D[] = { 0, 7 };

    const int* degrees = nullptr;
    int count = 0;
    switch (scale)
    {
        case 1: degrees = majorD; count = (int) std::size (majorD); break;
        case 2: degrees = minorD; count = (int) std::size (minorD); break;
        case 3: degrees = pentaD; count = (int) std::size (pentaD); break;
        case 4: degrees = oct5D; count = (int) std::size (oct5D); break;
        default: return semitones;
    }

    // Flooring keeps negative pitches in the right octave: -1.5 gives -1.
    const int o = (int) std::floor (semitones / 12.0f);
    float best = 0.0f;
    float bestDistance = 1e9f;
    for (int k = o - 1; k <= o + 1; ++k)
        for (int d = 0; d < count; ++d)
        {
            const auto c = (float) (12 * k + degrees[d]);
            const float dist = std::abs (semitones - c);
            // Candidates are checked in rising order and a tie does not replace the earlier one,
            // so ties go to the lower note: in major, 1.0 snaps to 0.
            if (dist < bestDistance)
            {
                best = c;
                bestDistance = dist;
            }
        }
    return best;
}
} // namespace bryndle
