/*
 * Fixed ARGB colours shared by the look-and-feel, the editor and the visualizer. Each is an inline
 * const, so every file including this header refers to the same object. The top byte of each value
 * is alpha.
 */
#pragma once

#include <juce_graphics/juce_graphics.h>

// The editor's fourteen fixed colours (ARGB).
namespace kc
{
inline const juce::Colour bg { 0xFFFFFFFF };
inline const juce::Colour bg2 { 0xFFF8F9FA };
inline const juce::Colour bg3 { 0xFFF1F3F5 };
inline const juce::Colour border { 0xFFE9ECEF };
inline const juce::Colour border2 { 0xFFDEE2E6 };
inline const juce::Colour text { 0xFF212529 };
inline const juce::Colour label { 0xFF868E96 };
inline const juce::Colour muted { 0xFFADB5BD };
inline const juce::Colour accent { 0xFF2B8A7E };
inline const juce::Colour accentLight { 0xFF63C7B8 };
inline const juce::Colour accentDark { 0xFF1E6A60 };
// Same RGB bytes as accent, but with a small alpha byte, so it tints whatever lies beneath instead
// of covering it.
inline const juce::Colour accentBg { 0x142B8A7E };
inline const juce::Colour warm { 0xFFE8A87C };
inline const juce::Colour warning { 0xFFE07856 };
} // namespace kc
