#pragma once

#include "PluginProcessor.h"

namespace bryndle
{
// "stateVersion" of every saved chunk and of every tree a preset or a migration builds.
constexpr int kStateVersion = 2;
// The root property that carries it.
inline const juce::Identifier kStateVersionProperty { "stateVersion" };

// The 116 parameters in their three groups.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Under the LV2 wrapper only: makes the wrapper send every parameter's current
// value to the host with the next processed block (after preparation and after
// a restore). Does nothing under any other wrapper.
void reportParametersToLv2Host (juce::AudioProcessor& processor);
} // namespace bryndle
