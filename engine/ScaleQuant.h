#pragma once

namespace bryndle
{
// Snaps a pitch in semitones to the nearest note of a scale rooted at the
// unshifted pitch; ties go to the lower note.
struct ScaleQuant
{
    static float quantize (float semitones, int scale) noexcept;
};
} // namespace bryndle
