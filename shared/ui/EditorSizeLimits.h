#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The sizes an editor's page is made for. A host that asks the plug-in (the VST3 view's
    checkSizeConstraint, or the editor's own corner) keeps within them through the editor's constrainer, but
    some hosts set the window's size without asking: Ardour gives the plug-in whatever size its own window
    has, a maximised one too. The editor then lays its page out at the nearest allowed size, centred where
    the window is larger (so a maximised window shows the page on the editor's background, not in a
    corner), and asks the host once for that size; a host that sets the same size again keeps it.
*/
class EditorSizeLimits
{
public:
    EditorSizeLimits (int minimumWidth, int minimumHeight, int maximumWidth, int maximumHeight);

    /** The nearest allowed size to the given one. */
    juce::Rectangle<int> nearestAllowed (juce::Rectangle<int> bounds) const;

    /** For the editor's resized: the area its page is laid out in, centred in a larger editor and at the top
        left of a smaller one. When the editor's size is not allowed,
        posts a message that gives it the nearest allowed size, which JUCE's wrapper passes on to the host,
        unless it already asked for this size. An editor without a size is left as it is.
    */
    juce::Rectangle<int> getLayoutBounds (juce::Component& editor);

private:
    const int minimumWidth, minimumHeight, maximumWidth, maximumHeight;
    juce::Rectangle<int> lastRefusedBounds;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (EditorSizeLimits)
};
