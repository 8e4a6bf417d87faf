#include "mixvane/ui/NewProjectView.h"

#include "mixvane/service/JsonObject.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/TextFieldStyle.h"
#include "shared/ui/ClickableControl.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

#include <cmath>

NewProjectView::NewProjectView (VelmoraClient& clientToUse)
    : client (clientToUse)
{
    titleLabel.setText ("New project", juce::dontSendNotification);
    tipLabel.setText (
        "One project per album, EP or single, not playlists like \"my beats\". For a single, name the project "
        "like the track: its instrumental, extended and other versions will fit in later.",
        juce::dontSendNotification);
    projectNameCaption.setText ("Project name", juce::dontSendNotification);
    artistCaption.setText ("Artist", juce::dontSendNotification);

    styleLabel (titleLabel, TextStyle::title, Palette::text, juce::Justification::centredLeft);
    styleLabel (tipLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (projectNameCaption, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (artistCaption, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (errorLabel, TextStyle::caption, Palette::red, juce::Justification::centredLeft);

    styleTextField (projectNameField, "Album, EP or single title");
    styleTextField (artistNameField, "Artist name");
    projectNameField.onReturnKey = [this] { create(); };
    artistNameField.onReturnKey = [this] { create(); };

    styleSecondaryButton (cancelButton, Palette::surface);
    stylePrimaryButton (createButton);
    cancelButton.onClick = [this]
    {
        if (onCancel != nullptr)
            onCancel();
    };
    createButton.onClick = [this] { create(); };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (tipLabel);
    addAndMakeVisible (projectNameCaption);
    addAndMakeVisible (projectNameField);
    addAndMakeVisible (artistCaption);
    addChildComponent (artistNameField);
    addAndMakeVisible (errorLabel);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (createButton);
}

NewProjectView::~NewProjectView()
{
    masterReference.clear();
}

void NewProjectView::setArtists (const std::vector<Model::ArtistSummary>& newArtists)
{
    // A create still on its way keeps the form busy, so that a second one cannot duplicate it.
    ++visit;
    artists = newArtists;

    projectNameField.clear();
    artistNameField.clear();
    errorLabel.setText ({}, juce::dontSendNotification);
    createButton.setEnabled (! busy);
    createButton.setButtonText (busy ? "Creating..." : "Create project");

    artistButtons.clear();

    for (int index = 0; index <= (int) artists.size(); ++index)
    {
        const auto isNewArtist = index == (int) artists.size();
        auto* button = artistButtons.add (std::make_unique<juce::TextButton> (
            isNewArtist ? juce::String ("+ New artist") : artists[(size_t) index].artistName));
        button->onClick = [this, index, isNewArtist] { selectArtist (isNewArtist ? -1 : index); };
        makeClickable (*button);
        addAndMakeVisible (button);
    }

    selectArtist (artists.empty() ? -1 : 0);

    if (projectNameField.isShowing())
        projectNameField.grabKeyboardFocus();
}

void NewProjectView::selectArtist (int index)
{
    selected = index;
    const auto count = (int) artists.size();

    for (int buttonIndex = 0; buttonIndex < artistButtons.size(); ++buttonIndex)
    {
        auto& button = *artistButtons[buttonIndex];
        const auto chosen = (buttonIndex < count && buttonIndex == selected) || (buttonIndex == count && selected < 0);

        button.setColour (juce::TextButton::buttonColourId, chosen ? Palette::accent : Palette::surface);
        button.setColour (juce::TextButton::textColourOffId, chosen ? Palette::white : Palette::text);
        button.setColour (juce::TextButton::textColourOnId, chosen ? Palette::white : Palette::text);
        button.repaint();
    }

    artistNameField.setVisible (selected < 0);

    if (selected < 0 && artistNameField.isShowing())
        artistNameField.grabKeyboardFocus();

    resized();
}

void NewProjectView::create()
{
    if (busy)
        return;

    const auto name = projectNameField.getText().trim();

    if (name.isEmpty())
    {
        errorLabel.setText ("Give the project a name.", juce::dontSendNotification);
        return;
    }

    juce::var payload;

    if (selected < 0)
    {
        const auto artist = artistNameField.getText().trim();

        if (artist.isEmpty())
        {
            errorLabel.setText ("Give the new artist a name.", juce::dontSendNotification);
            return;
        }

        payload = makeJsonObject ({ { "projectName", name }, { "newArtistName", artist } });
    }
    else
    {
        payload = makeJsonObject ({ { "projectName", name }, { "artistID", artists[(size_t) selected].artistId } });
    }

    busy = true;
    errorLabel.setText ({}, juce::dontSendNotification);
    createButton.setEnabled (false);
    createButton.setButtonText ("Creating...");

    const juce::WeakReference<NewProjectView> view (this);
    client.call ("pluginCreateProject", payload,
                 [view, sentInVisit = visit] (const VelmoraApi::Result& result)
                 {
                     if (auto* form = view.get())
                         form->onCreateResult (sentInVisit, result);
                 });
}

void NewProjectView::onCreateResult (int sentInVisit, const VelmoraApi::Result& result)
{
    busy = false;
    createButton.setEnabled (true);
    createButton.setButtonText ("Create project");

    // The user has left the form since: only the list of projects learns of the new one.
    const auto formStillOpen = sentInVisit == visit && isVisible();

    if (! result.succeeded())
    {
        if (formStillOpen)
            errorLabel.setText (result.error, juce::dontSendNotification);

        return;
    }

    if (onProjectsChanged != nullptr)
        onProjectsChanged();

    if (! formStillOpen)
        return;

    const auto& data = result.data;
    const Model::ProjectSummary created { data.getProperty ("artistId", {}).toString(),
                                          data.getProperty ("artistName", {}).toString(),
                                          data.getProperty ("projectId", {}).toString(),
                                          data.getProperty ("projectName", {}).toString(),
                                          {},
                                          "Member" };

    if (onCreated != nullptr)
        onCreated (created);
}

//==============================================================================
void NewProjectView::paint (juce::Graphics& g)
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (tipBounds, 8.0f);
}

void NewProjectView::resized()
{
    const auto w = getWidth();
    auto left = getHeight();
    auto y = 0;
    const auto take = [&left, &y] (int wanted)
    {
        const auto taken = juce::jmin (wanted, juce::jmax (0, left));
        left -= taken;
        y += taken;
        return taken;
    };

    const auto headerHeight = take (32);
    const auto createWidth = juce::jmin (w, 140);
    createButton.setBounds (w - createWidth + (createWidth - 140) / 2, (headerHeight - 32) / 2, 140, 32);
    auto right = w - createWidth;
    right -= juce::jmin (right, 8);
    const auto cancelWidth = juce::jmin (right, 90);
    cancelButton.setBounds (right - cancelWidth + (cancelWidth - 90) / 2, (headerHeight - 32) / 2, 90, 32);
    right -= cancelWidth;
    titleLabel.setBounds (0, 0, right, headerHeight);

    take (10);
    const auto tipTop = y;
    const auto tipHeight = take (46);
    tipBounds = juce::Rectangle<int> (0, tipTop, w, tipHeight).toFloat();
    tipLabel.setBounds (12, juce::roundToInt (tipBounds.getY() + 4.0f), juce::jmax (0, w - 24),
                        juce::jmax (0, tipHeight - 8));

    take (14);
    auto top = y;
    projectNameCaption.setBounds (0, top, w, take (16));
    take (4);
    top = y;
    projectNameField.setBounds (0, top, juce::jmin (w, 420), take (36));
    take (14);
    top = y;
    artistCaption.setBounds (0, top, w, take (16));
    take (4);

    const auto chipsTop = y;
    auto rowY = chipsTop, x = 0;
    const auto chipFont = makeFont (14.0f, "SemiBold");

    for (auto* button : artistButtons)
    {
        const auto width = (int) std::ceil (chipFont.getStringWidthFloat (button->getButtonText())) + 28;

        if (x + width > w && x > 0)
        {
            x = 0;
            rowY += 40;
        }

        button->setBounds (x, rowY, width, 32);
        x += width + 8;
    }

    auto rest = juce::jmax (0, chipsTop + left - (rowY + 40));
    const auto fieldHeight = juce::jmin (rest, 36);
    artistNameField.setBounds (0, rowY + 40, juce::jmin (w, 420), fieldHeight);
    rest -= fieldHeight;
    const auto errorGap = juce::jmin (rest, 8);
    rest -= errorGap;
    errorLabel.setBounds (0, rowY + 40 + fieldHeight + errorGap, w, juce::jmin (rest, 18));
}
