#pragma once

#include "mixvane/service/AccountScope.h"
#include "mixvane/ui/ModelSummaries.h"
#include "shared/ui/ClickFocusedField.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** Page 2 of the editor: the form that creates a project in the account, for one of its artists or for
    a new artist. The created project goes to the editor, which opens its tracks.
*/
class NewProjectView final : public juce::Component, private AccountScope::Listener
{
public:
    explicit NewProjectView (AccountScope& accountScope);
    ~NewProjectView() override;

    /** Set by the editor: back to the project list. */
    std::function<void()> onCancel;

    /** Set by the editor: opens the track picker on the new project. */
    std::function<void (const Model::ProjectSummary&)> onCreated;

    /** Set by the editor: the list of projects has changed (a project was created, maybe after the user
        left this form), so that the project picker shows it.
    */
    std::function<void()> onProjectsChanged;

    /** Resets the form for a new project with the account's artists. */
    void setArtists (const std::vector<Model::ArtistSummary>& newArtists);

    /** Chooses that artist, or a new one for -1. */
    void selectArtist (int index);

    /** Checks the form and sends it. */
    void create();

    void resized() override;

    // For tests and snapshots.
    int getSelected() const noexcept { return selected; }
    bool isBusy() const noexcept { return busy; }
    ClickFocusedField& getProjectNameField() noexcept { return projectNameField; }
    ClickFocusedField& getArtistNameField() noexcept { return artistNameField; }
    juce::Label& getErrorLabel() noexcept { return errorLabel; }
    juce::TextButton& getCreateButton() noexcept { return createButton; }
    juce::TextButton& getCancelButton() noexcept { return cancelButton; }
    juce::TextButton& getArtistButton (int index) noexcept { return *artistButtons[index]; }
    int getArtistButtonCount() const noexcept { return artistButtons.size(); }
    juce::Viewport& getViewport() noexcept { return viewport; }

    /** Scrolls the form so that the control lies in sight. */
    void scrollIntoView (juce::Component& control);

private:
    /** Everything below the title row, which scrolls when the page is too low for it. */
    struct Form final : public juce::Component
    {
        juce::Rectangle<float> tipBounds; // the rounded panel behind the tip
        void paint (juce::Graphics& g) override;
    };

    void onCreateResult (const VelmoraApi::Result& result);
    void accountScopeChanged() override;
    void showError (const juce::String& text);

    /** Lays the form out for that width; returns the height it needs. */
    int layOutForm (int width);

    AccountScope& accountScope;
    std::vector<Model::ArtistSummary> artists;
    int selected = -1;
    bool busy = false;
    juce::Label titleLabel, tipLabel, projectNameCaption, artistCaption, errorLabel;
    ClickFocusedField projectNameField, artistNameField;
    juce::OwnedArray<juce::TextButton> artistButtons;
    juce::TextButton cancelButton { "Cancel" }, createButton { "Create project" };
    Form form;
    juce::Viewport viewport;

    JUCE_DECLARE_WEAK_REFERENCEABLE (NewProjectView)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (NewProjectView)
};
