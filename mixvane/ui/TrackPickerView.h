#pragma once

#include "mixvane/service/VelmoraClient.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ModelSummaries.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** Page 3 of the editor: the chosen project's tracks. Until its content is built it is an empty area
    that the editor places and shows.
*/
class TrackPickerView final : public juce::Component
{
public:
    explicit TrackPickerView (VelmoraClient* clientToUse)
        : client (clientToUse)
    {
    }

    /** Set by the editor: back to the project list. */
    std::function<void()> onBack;

    /** Set by the editor: the track at that index becomes the linked track. */
    std::function<void (const Model::Project&, int index, const juce::Image& cover)> onTrackChosen;

    /** Set by the editor: a new track of that title becomes the linked track. */
    std::function<void (const Model::Project&, const juce::String& title, const juce::Image& cover)> onNewTrack;

    /** Shows the project and starts loading its tracks. */
    void load (const Model::ProjectSummary& projectSummary, const juce::Image& projectCover)
    {
        summary = projectSummary;
        cover = projectCover;
    }

private:
    [[maybe_unused]] VelmoraClient* client;
    Model::ProjectSummary summary;
    juce::Image cover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackPickerView)
};
