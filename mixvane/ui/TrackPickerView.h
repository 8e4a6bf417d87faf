#pragma once

#include "mixvane/service/AccountScope.h"
#include "mixvane/ui/HoveredItem.h"
#include "mixvane/ui/IconButton.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ModelSummaries.h"
#include "mixvane/ui/RequestGeneration.h"
#include "shared/ui/ClickFocusedField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** Page 3 of the editor: the chosen project's tracks with their version counts, and a name field for a
    new track, which the first upload to it creates on the service.
*/
class TrackPickerView final : public juce::Component, private AccountScope::Listener
{
public:
    /** The rows of tracks inside the scrolling viewport, 52 pixels each. */
    class List final : public juce::Component
    {
    public:
        static constexpr int rowHeight = 52;

        std::vector<Model::Track> tracks;
        std::function<void (int)> onTrackClicked;

        /** The row under a height in the list, -1 for none. */
        int rowAt (int y) const;

        /** "n versions. Next bounce: vn+1", or the text of a track without versions or of an unknown count. */
        static juce::String versionLine (juce::int64 versionCount);

        int getHoverIndex() const noexcept { return hovered.get(); }
        void setHoverIndex (int row) { hovered.set (row); }

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        HoveredItem hovered { *this };
    };

    explicit TrackPickerView (AccountScope& accountScope);
    ~TrackPickerView() override;

    /** Set by the editor: back to the project list. */
    std::function<void()> onBack;

    /** Set by the editor: the track at that index becomes the linked track. */
    std::function<void (const Model::Project&, int index, const juce::Image& cover)> onTrackChosen;

    /** Set by the editor: a new track of that title becomes the linked track. */
    std::function<void (const Model::Project&, const juce::String& title, const juce::Image& cover)> onNewTrack;

    /** Shows the project and starts loading its tracks. */
    void load (const Model::ProjectSummary& projectSummary, const juce::Image& projectCover);

    /** Opens the new track's name field with that text selected, or closes it. */
    void showNewTrackEditor (bool open, const juce::String& text = {});

    /** Hands the named new track to the editor; an empty name does nothing. */
    void createTrack();

    void paint (juce::Graphics& g) override;
    void resized() override;

    // For tests and snapshots.
    List& getList() noexcept { return *list; }
    const Model::Project& getProject() const noexcept { return project; }
    bool isCreating() const noexcept { return creating; }
    IconButton& getBackButton() noexcept { return backButton; }
    IconButton& getNewTrackButton() noexcept { return newTrackButton; }
    ClickFocusedField& getNameEditor() noexcept { return nameEditor; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getRetryButton() noexcept { return retryButton; }

private:
    void showStatus (const juce::String& text, bool showRetry);
    void onTracksResult (const VelmoraApi::Result& result);
    void accountScopeChanged() override;
    void sizeList();

    AccountScope& accountScope;
    Model::ProjectSummary summary;
    RequestGeneration trackRequests;
    Model::Project project;
    juce::Image cover;
    juce::Rectangle<float> coverBounds;
    IconButton backButton, newTrackButton;
    ClickFocusedField nameEditor;
    juce::TextButton createButton { "Create" };
    bool creating = false;
    juce::Label titleLabel, artistLabel, statusLabel;
    juce::TextButton retryButton { "Try again" };
    juce::Viewport viewport;
    std::unique_ptr<List> list = std::make_unique<List>();

    JUCE_DECLARE_WEAK_REFERENCEABLE (TrackPickerView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TrackPickerView)
};
