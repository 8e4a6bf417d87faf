#pragma once

#include "mixvane/ui/ModelProject.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The card at the top of the main page: the linked track. Until its content is built it is an empty
    area that keeps what the editor last gave it.
*/
class TrackCard final : public juce::Component
{
public:
    TrackCard() = default;

    /** Set by the editor: the track at that index of the project becomes the linked track. */
    std::function<void (int)> onTrackSelected;

    /** Set by the editor: a new track of that name becomes the linked track. */
    std::function<void (const juce::String&)> onNewTrackName;

    /** Set by the editor: unlinks the track. */
    std::function<void()> onRemoveLink;

    /** Shows the project and its track at trackIndex, always a valid index. */
    void setProject (const Model::Project& project, int trackIndex)
    {
        projectName = project.projectName;
        titles.clear();

        for (const auto& track : project.tracks)
            titles.add (track.title);

        selectedIndex = trackIndex;
        selectedTitle = titles[trackIndex];
        repaint();
    }

    /** The project's cover; an invalid image shows the placeholder. */
    void setCover (const juce::Image& image)
    {
        cover = image;
        repaint();
    }

    const juce::String& getSelectedTitle() const noexcept { return selectedTitle; }
    const juce::Image& getCover() const noexcept { return cover; }

private:
    juce::String projectName;
    juce::String selectedTitle;
    juce::StringArray titles;
    int selectedIndex = 0;
    juce::Image cover;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackCard)
};
