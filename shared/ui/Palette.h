#pragma once

#include <juce_graphics/juce_graphics.h>

/** The twelve colours every view of both plug-ins draws with: a light scheme with one blue accent. */
namespace Palette
{
    inline const juce::Colour switchOff { 0xffd1d1d6 };
    inline const juce::Colour background { 0xffffffff };
    inline const juce::Colour accentDark { 0xff3e5b68 };
    inline const juce::Colour surface { 0xfff2f2f7 };
    inline const juce::Colour text { 0xff000000 };
    inline const juce::Colour secondaryText { 0xff8e8e93 };
    inline const juce::Colour orange { 0xffff9500 };
    inline const juce::Colour red { 0xffff3b30 };
    inline const juce::Colour white { 0xffffffff };
    inline const juce::Colour accent { 0xff27aae1 };
    inline const juce::Colour separator { 0xffe5e5ea };
    inline const juce::Colour green { 0xff34c759 };
} // namespace Palette
