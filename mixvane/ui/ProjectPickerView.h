#pragma once

#include "mixvane/service/VelmoraClient.h"
#include "mixvane/ui/ModelSummaries.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Page 1 of the editor: the account's projects. Until its content is built it is an empty area that
    the editor places and shows.
*/
class ProjectPickerView final : public juce::Component
{
public:
    explicit ProjectPickerView (VelmoraClient& clientToUse)
        : client (clientToUse)
    {
    }

    /** Set by the editor: opens the track picker with the project and its cover. */
    std::function<void (const Model::ProjectSummary&, const juce::Image&)> onProjectChosen;

    /** Set by the editor: opens the new-project form with these artists. */
    std::function<void (const std::vector<Model::ArtistSummary>&)> onNewProject;

    /** Asks the service for the list again. */
    void reload() {}

private:
    [[maybe_unused]] VelmoraClient& client;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectPickerView)
};
