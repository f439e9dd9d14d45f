/*
 * Renders one block through a default host; it holds 512 samples.
 */
#include "TestHost.h"

#include <gtest/gtest.h>

TEST (Smoke, HostRendersABlock)
{
    testhost::Host host;
    auto out = host.renderConstant (0.1f);
    EXPECT_EQ (out.getNumSamples(), 512);
}
