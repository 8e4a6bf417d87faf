#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Lays a scrolling list's content out for the viewport's usable width. When that layout makes the
    vertical scroll bar appear or disappear, the width changes and the content is laid out once more.
    The layout function sets the content component's size for the width it is given.
*/
void fitViewportContent (juce::Viewport& viewport, std::function<void (int width)> layout);
