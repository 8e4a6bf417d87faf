#pragma once

#include "mixvane/service/VelmoraClient.h"
#include "mixvane/ui/ModelSummaries.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Page 2 of the editor: the form that creates a project. Until its content is built it is an empty
    area that the editor places and shows.
*/
class NewProjectView final : public juce::Component
{
public:
    explicit NewProjectView (VelmoraClient& clientToUse)
        : client (clientToUse)
    {
    }

    /** Set by the editor: back to the project list. */
    std::function<void()> onCancel;

    /** Set by the editor: opens the track picker on the new project. */
    std::function<void (const Model::ProjectSummary&)> onCreated;

    /** Resets the form for a new project with the account's artists. */
    void setArtists (const std::vector<Model::ArtistSummary>& newArtists) { artists = newArtists; }

private:
    [[maybe_unused]] VelmoraClient& client;
    std::vector<Model::ArtistSummary> artists;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectView)
};
