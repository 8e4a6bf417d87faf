#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Pictures of the windows for people to look at, not to compare: paints the component (so that a fault
    while painting fails the test) and, when VELMORA_SNAPSHOTS_DIR names a folder (scripts/snapshots.sh),
    writes it there as <name>.png at the given scale.
*/
struct Snapshot
{
    static juce::Image save (juce::Component& component, const juce::String& name, float scale = 1.0f);
};
