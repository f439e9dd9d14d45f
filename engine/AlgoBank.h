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

// All eleven algorithm states of one slot, held at once for the processor's whole
// life, so switching algorithms never allocates, resets or copies anything.
class AlgoBank
{
public:
    AlgoBank() = default;

    void prepare (double sampleRate, int maximumBlockSize);
    void clearAll() noexcept;

    // Calls fn with the member of algorithm index i (0..10); other indices do nothing.
    template <typename Fn>
    void visit (int i, Fn&& fn)
    {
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
        for (int i = 0; i < 11; ++i)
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
