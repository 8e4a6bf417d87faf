#pragma once

#include <juce_graphics/juce_graphics.h>

/** The Velmora mark, 1024 x 1024, from the plug-in's embedded data (cached after the first call). */
juce::Image velmoraLogo();
