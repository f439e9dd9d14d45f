#pragma once

#include "PluginProcessor.h"

namespace bryndle
{
// "stateVersion" of every saved chunk and of every tree a preset or a migration builds.
constexpr int kStateVersion = 2;

// The 116 parameters in their three groups.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace bryndle
