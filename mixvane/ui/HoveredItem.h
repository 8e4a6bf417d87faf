#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The item of a list or grid that the pointer is over, for the list to draw: over an item the pointer is
    a pointing hand, and the list is repainted whenever the item changes. Message thread.
*/
class HoveredItem
{
public:
    explicit HoveredItem (juce::Component& listToUse);

    /** The item under the pointer; -1 for none. */
    int get() const noexcept { return item; }

    /** The item now under the pointer, -1 for none. */
    void set (int newItem);

    /** Forgets the item without a repaint, for a list whose items were just laid out anew. */
    void forget() noexcept { item = -1; }

private:
    juce::Component& list;
    int item = -1;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HoveredItem)
};
