#pragma once

#include "mixvane/ui/CommentsPanel.h"
#include "shared/link/LanecastLinkMixSide.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The right-hand card of the main page, beside the capture panel while it is idle, armed or
    recording. Until its content is built it is an empty area.
*/
class SidePanel final : public juce::Component
{
public:
    SidePanel (VelmoraClient& client, LanecastLink::MixSide& linkToUse)
        : comments (&client), link (linkToUse)
    {
        addChildComponent (comments);
    }

    /** The linked track's comments; the editor wires and feeds them. */
    CommentsPanel comments;

    /** A short message on the panel's status line. */
    void showStatus (const juce::String& text) { status = text; }

private:
    [[maybe_unused]] LanecastLink::MixSide& link;
    juce::String status;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SidePanel)
};
