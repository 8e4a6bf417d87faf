#pragma once

#include "mixvane/service/AccountScope.h"
#include "mixvane/ui/HoveredItem.h"
#include "mixvane/ui/ModelSummaries.h"
#include "mixvane/ui/RequestGeneration.h"
#include "shared/ui/ClickFocusedField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <map>
#include <vector>

/** Page 1 of the editor: the account's projects as a grid of cards behind a "New project" tile, narrowed
    by a search field. Reports the chosen project (with its cover) or the tile (with the account's
    artists) to the editor.
*/
class ProjectPickerView final : public juce::Component, private AccountScope::Listener
{
public:
    /** The cards inside the scrolling viewport. */
    class Grid final : public juce::Component
    {
    public:
        explicit Grid (const std::map<juce::String, juce::Image>& coversToShow);

        std::vector<Model::ProjectSummary> shown;
        std::function<void (const Model::ProjectSummary&)> onProjectClicked;
        bool showNewTile = false;
        std::function<void()> onNewClicked;

        /** Sets columns, card width and the grid's size for that width. */
        void layoutForWidth (int width);

        /** The cell under a point of the grid, -1 for none. */
        int cellAt (juce::Point<int> position) const;

        /** What a click on a cell does: the tile or a card; -1 does nothing. */
        void clickCell (int cell);

        /** The card of a cell: cover square above, name and artist lines below. */
        juce::Rectangle<int> cardBounds (int cell) const;

        int getColumns() const noexcept { return columns; }
        int getCardWidth() const noexcept { return cardWidth; }
        int getHovered() const noexcept { return hovered.get(); }
        int getCellCount() const noexcept { return (int) shown.size() + (showNewTile ? 1 : 0); }

        void paint (juce::Graphics& g) override;
        void mouseMove (const juce::MouseEvent& event) override;
        void mouseExit (const juce::MouseEvent& event) override;
        void mouseUp (const juce::MouseEvent& event) override;

    private:
        void paintNewTile (juce::Graphics& g) const;
        void paintCard (juce::Graphics& g, const Model::ProjectSummary& project, int cell) const;

        const std::map<juce::String, juce::Image>& covers;
        int columns = 1;
        int cardWidth = 112;
        HoveredItem hovered { *this };

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Grid)
    };

    explicit ProjectPickerView (AccountScope& accountScope);
    ~ProjectPickerView() override;

    /** Set by the editor: opens the track picker with the project and its cover. */
    std::function<void (const Model::ProjectSummary&, const juce::Image&)> onProjectChosen;

    /** Set by the editor: opens the new-project form with these artists. */
    std::function<void (const std::vector<Model::ArtistSummary>&)> onNewProject;

    /** Asks the service for the list again. */
    void reload();

    /** Shows the tile and the projects whose name or artist contains the search text. */
    void applyFilter();

    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;

    // For tests and snapshots.
    Grid& getGrid() noexcept { return grid; }
    ClickFocusedField& getSearchField() noexcept { return searchField; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    juce::TextButton& getRetryButton() noexcept { return retryButton; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    const std::vector<Model::ProjectSummary>& getProjects() const noexcept { return projects; }
    const std::vector<Model::ArtistSummary>& getArtists() const noexcept { return artists; }
    const std::map<juce::String, juce::Image>& getCovers() const noexcept { return covers; }

    /** Covers are fetched one at a time, so that a pool thread stays free for the user's own requests. */
    static constexpr int coversInFlight = 1;

private:
    /** Tells of every scroll, so that the covers that come into sight are fetched. */
    struct GridViewport final : public juce::Viewport
    {
        std::function<void()> onScrolled;

        void visibleAreaChanged (const juce::Rectangle<int>&) override
        {
            if (onScrolled != nullptr)
                onScrolled();
        }
    };

    void onListResult (const VelmoraApi::Result& result);
    void showStatus (const juce::String& text, bool withRetry);
    void accountScopeChanged() override;
    void fetchCovers();
    void layOutGrid();

    AccountScope& accountScope;
    std::vector<Model::ProjectSummary> projects; // all of the account signed in now
    std::vector<Model::ArtistSummary> artists;
    std::map<juce::String, juce::Image> covers; // by address; an invalid image: running or failed
    juce::String coverInFlight;                 // the one cover being downloaded, empty for none
    RequestGeneration listRequests, coverRequests;
    juce::Label titleLabel, tipLabel, statusLabel;
    ClickFocusedField searchField;
    juce::TextButton retryButton { "Try again" };
    GridViewport viewport;
    juce::Rectangle<float> tipBounds;
    Grid grid { covers };

    JUCE_DECLARE_WEAK_REFERENCEABLE (ProjectPickerView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ProjectPickerView)
};
