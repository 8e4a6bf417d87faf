#pragma once

#include "mixvane/ui/IconButton.h"
#include "mixvane/ui/ModelProject.h"
#include "shared/ui/ClickFocusedField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The card at the top of the main page: the linked track with its project's cover, names and next
    version. Its menu changes the track or names a new one; "Remove Link" unlinks it. It keeps only what
    the editor last gave it and calls nothing on the service.
*/
class TrackCard final : public juce::Component
{
public:
    /** Menu item ids: the tracks from trackItemBase upwards, so that no count of tracks reaches the
        new-track items below them.
    */
    enum MenuItem
    {
        otherNameItem = 1,
        firstSuggestionItem = 10, // one per version-name suggestion, at most six
        trackItemBase = 100
    };

    TrackCard();
    ~TrackCard() override;

    /** Set by the editor: the track at that index of the project becomes the linked track. */
    std::function<void (int)> onTrackSelected;

    /** Set by the editor: a new track of that name becomes the linked track. */
    std::function<void (const juce::String&)> onNewTrackName;

    /** Set by the editor: unlinks the track. */
    std::function<void()> onRemoveLink;

    /** Shows the project and its track at trackIndex, always a valid index. */
    void setProject (const Model::Project& project, int trackIndex);

    /** The project's cover; an invalid image shows the placeholder. */
    void setCover (const juce::Image& image);

    /** The title less a last " (...)" group at its end. */
    static juce::String baseTrackName (const juce::String& title);

    /** The base name with each version word whose title the project does not have yet. */
    juce::StringArray versionNameSuggestions() const;

    /** The menu the "Change Track" button opens. */
    juce::PopupMenu buildTrackMenu (const juce::StringArray& suggestions) const;

    /** What choosing a menu item does. The suggestions and titles are those the menu was built with: the
        tracks may have been refreshed while it was open, so a track is found again by its title.
    */
    void menuItemChosen (int id, const juce::StringArray& menuSuggestions, const juce::StringArray& menuTitles);

    /** Closes the inline name editor, handing its name over when accepted. */
    void finishNameEdit (bool accept);

    void paint (juce::Graphics& g) override;
    void resized() override;

    // For the editor's tests and snapshots.
    const juce::String& getSelectedTitle() const noexcept { return selectedTitle; }
    const juce::Image& getCover() const noexcept { return cover; }
    bool canCreateTracks() const noexcept { return canCreate; }
    juce::Label& getProjectLine() noexcept { return projectLine; }
    juce::Label& getTrackTitleLabel() noexcept { return trackTitleLabel; }
    juce::Label& getNextLabel() noexcept { return nextLabel; }
    ClickFocusedField& getNameEditor() noexcept { return nameEditor; }
    IconButton& getChangeButton() noexcept { return changeButton; }
    IconButton& getRemoveButton() noexcept { return removeButton; }

private:
    void showTrackMenu();

    bool canCreate = true;
    juce::Label projectLine, trackTitleLabel, nextLabel;
    IconButton changeButton, removeButton;
    ClickFocusedField nameEditor;
    juce::String projectName;
    juce::String selectedTitle;
    juce::StringArray titles;
    int selectedIndex = 0;
    juce::Image cover;
    juce::Rectangle<float> coverBounds;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrackCard)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackCard)
};
