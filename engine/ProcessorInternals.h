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
} // namespace bryndle
