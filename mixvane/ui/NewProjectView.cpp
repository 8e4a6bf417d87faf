/*
 * A form that creates a project: a name field, one chip per artist plus a last "+ New artist" chip
 * that shows a field for a new artist's name, and Cancel and Create buttons in a fixed header.
 * create checks the fields and sends "pluginCreateProject" through the account scope, then waits
 * in the busy state until onCreateResult. setArtists must run first, since it builds the chips and
 * clears the form. A change of account clears everything. The form scrolls in a viewport below the
 * header.
 */
#include "mixvane/ui/NewProjectView.h"

#include "mixvane/service/JsonObject.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/TextFieldStyle.h"
#include "mixvane/ui/ViewportLayout.h"
#include "shared/ui/ClickableControl.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

#include <cmath>

NewProjectView::NewProjectView (AccountScope& accountScopeToUse)
    : accountScope (accountScopeToUse)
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

    // The title row with its buttons stays; the rest scrolls when the page is too low for it.
    addAndMakeVisible (titleLabel);
    form.addAndMakeVisible (tipLabel);
    form.addAndMakeVisible (projectNameCaption);
    form.addAndMakeVisible (projectNameField);
    form.addAndMakeVisible (artistCaption);
    // Added hidden: selectArtist shows it only while the "+ New artist" chip is chosen.
    form.addChildComponent (artistNameField);
    form.addAndMakeVisible (errorLabel);
    addAndMakeVisible (cancelButton);
    addAndMakeVisible (createButton);

    // false: the viewport does not own the form, which is a member of this view.
    viewport.setViewedComponent (&form, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.setWantsKeyboardFocus (false); // only text fields take the keyboard; the rest is the host's
    addAndMakeVisible (viewport);

    accountScope.addListener (this);
}

NewProjectView::~NewProjectView()
{
    accountScope.removeListener (this);
    // Clearing the master makes every WeakReference to this view null, so an answer arriving after
    // the view is gone reaches nobody.
    masterReference.clear();
}

void NewProjectView::setArtists (const std::vector<Model::ArtistSummary>& newArtists)
{
    // A create still on its way keeps the form busy, so that a second one cannot duplicate it.
    artists = newArtists;

    projectNameField.clear();
    artistNameField.clear();
    errorLabel.setText ({}, juce::dontSendNotification);
    createButton.setEnabled (! busy);
    createButton.setButtonText (busy ? "Creating..." : "Create project");

    artistButtons.clear();

    // The bound is <= so that the loop makes one extra chip: with 2 artists, indexes 0 and 1 are
    // artists and index 2 is "+ New artist".
    for (int index = 0; index <= (int) artists.size(); ++index)
    {
        const auto isNewArtist = index == (int) artists.size();
        auto* button = artistButtons.add (std::make_unique<juce::TextButton> (
            isNewArtist ? juce::String ("+ New artist") : artists[(size_t) index].artistName));
        button->onClick = [this, index, isNewArtist] { selectArtist (isNewArtist ? -1 : index); };
        makeClickable (*button);
        form.addAndMakeVisible (button);
    }

    // With no artists the new-artist chip is chosen, so the name field shows at once.
    selectArtist (artists.empty() ? -1 : 0);
    viewport.setViewPosition (0, 0);

    if (projectNameField.isShowing())
        projectNameField.focus();
}

// selected is an index into artists, or -1 for a new artist; in that case the chip at index
// artists.size() is the highlighted one. With 2 artists and -1, chip 2 is accented.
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
    // Lays out the chips that setArtists has just added and sizes the form again.
    resized();

    if (selected < 0)
    {
        scrollIntoView (artistNameField);

        if (artistNameField.isShowing())
            artistNameField.focus();
    }
}

// Scrolls vertically only, and only as far as needed: a control below the view ends at its bottom
// edge, a control above it starts at its top. The control's bounds are in the form's coordinates,
// the same as the view area's.
void NewProjectView::scrollIntoView (juce::Component& control)
{
    const auto area = control.getBounds();
    const auto inSight = viewport.getViewArea();

    if (area.getBottom() > inSight.getBottom())
        viewport.setViewPosition (0, area.getBottom() - inSight.getHeight());
    else if (area.getY() < inSight.getY())
        viewport.setViewPosition (0, area.getY());
}

void NewProjectView::create()
{
    if (busy)
        return;

    // Names are trimmed, so a name of spaces only counts as empty.
    const auto name = projectNameField.getText().trim();

    if (name.isEmpty())
    {
        showError ("Give the project a name.");
        return;
    }

    juce::var payload;

    if (selected < 0)
    {
        const auto artist = artistNameField.getText().trim();

        if (artist.isEmpty())
        {
            showError ("Give the new artist a name.");
            return;
        }

        // A new artist is sent by name; an existing one by its id under "artistID".
        payload = makeJsonObject ({ { "projectName", name }, { "newArtistName", artist } });
    }
    else
    {
        payload = makeJsonObject ({ { "projectName", name }, { "artistID", artists[(size_t) selected].artistId } });
    }

    // busy stays set until onCreateResult or accountScopeChanged clears it; until then create
    // returns at once.
    busy = true;
    errorLabel.setText ({}, juce::dontSendNotification);
    createButton.setEnabled (false);
    createButton.setButtonText ("Creating...");

    const juce::WeakReference<NewProjectView> view (this);
    accountScope.call ("pluginCreateProject", payload,
                       [view] (const VelmoraApi::Result& result)
                       {
                           if (auto* newProject = view.get())
                               newProject->onCreateResult (result);
                       });
}

// Another account's form, and its create still on its way, are none of this account's business.
void NewProjectView::accountScopeChanged()
{
    // Also leaves selected at -1 with no chips, so the form asks for a new artist until setArtists
    // runs again.
    busy = false;
    artists.clear();
    artistButtons.clear();
    selected = -1;
    projectNameField.clear();
    artistNameField.clear();
    errorLabel.setText ({}, juce::dontSendNotification);
    createButton.setEnabled (true);
    createButton.setButtonText ("Create project");
}

// The button comes back in every case. An error shows only while the form is visible. A success
// refreshes the project list whether or not the form is visible, and it is handed on through
// onCreated only when the form is visible and the answer names a project.
void NewProjectView::onCreateResult (const VelmoraApi::Result& result)
{
    busy = false;
    createButton.setEnabled (true);
    createButton.setButtonText ("Create project");

    // The form still shows "Creating..." when the user has come back to it since: the answer is the one
    // it waits for, so that the same project is not created twice. A form left only refreshes the list.
    const auto formOpen = isVisible();

    if (! result.succeeded())
    {
        if (formOpen)
            showError (result.error);

        return;
    }

    if (onProjectsChanged != nullptr)
        onProjectsChanged();

    if (! formOpen)
        return;

    const auto created = Model::readCreatedProject (result.data);

    // readCreatedProject gives nothing when the answer lacks either id.
    if (! created.has_value())
    {
        showError (VelmoraApi::unexpectedAnswerSentence);
        return;
    }

    if (onCreated != nullptr)
        onCreated (*created);
}

void NewProjectView::showError (const juce::String& text)
{
    errorLabel.setText (text, juce::dontSendNotification);
    scrollIntoView (errorLabel);
}

//==============================================================================
void NewProjectView::Form::paint (juce::Graphics& g)
{
    // Draws the rounded panel behind the tip, at the bounds that layOutForm last set.
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (tipBounds, 8.0f);
}

void NewProjectView::resized()
{
    const auto w = getWidth();
    // The header is 32 high, or the whole height when the view is lower than that.
    const auto headerHeight = juce::jlimit (0, 32, getHeight());

    const auto createWidth = juce::jmin (w, 140);
    // Buttons keep their full size and are centred over the width left to them. At w 400, Create
    // sits at x 260 and Cancel at 162, and the title gets 162. At w 100, Create sits at x -20,
    // over the whole width, and Cancel and the title get 0.
    createButton.setBounds (w - createWidth + (createWidth - 140) / 2, (headerHeight - 32) / 2, 140, 32);
    auto right = w - createWidth;
    right -= juce::jmin (right, 8);
    const auto cancelWidth = juce::jmin (right, 90);
    cancelButton.setBounds (right - cancelWidth + (cancelWidth - 90) / 2, (headerHeight - 32) / 2, 90, 32);
    right -= cancelWidth;
    titleLabel.setBounds (0, 0, right, headerHeight);

    // Every control keeps its full height; a page too low for them scrolls.
    viewport.setBounds (0, headerHeight, w, getHeight() - headerHeight);
    // The form is at least as high as the viewport, so its background fills the view even when the
    // content is short.
    fitViewportContent (viewport, [this] (int width)
                        { form.setSize (width, juce::jmax (layOutForm (width), viewport.getHeight())); });
}

// Returns the form's content height. Rows start at y 10 (tip), 70 (caption), 90 (name field), 140
// (artist caption) and 160 (first chip row).
int NewProjectView::layOutForm (int w)
{
    auto y = 10;
    form.tipBounds = juce::Rectangle<int> (0, y, w, 46).toFloat();
    tipLabel.setBounds (12, y + 4, juce::jmax (0, w - 24), 38);
    y += 46 + 14;

    projectNameCaption.setBounds (0, y, w, 16);
    y += 16 + 4;
    projectNameField.setBounds (0, y, juce::jmin (w, 420), 36);
    y += 36 + 14;
    artistCaption.setBounds (0, y, w, 16);
    y += 16 + 4;

    const auto chipsTop = y;
    auto rowY = chipsTop, x = 0;
    const auto chipFont = fontForStyle (TextStyle::emphasis);

    for (auto* button : artistButtons)
    {
        // Chip width is the text's width plus 28 for padding.
        const auto width = (int) std::ceil (chipFont.getStringWidthFloat (button->getButtonText())) + 28;

        // Wraps only after a chip already sits in the row, so a chip wider than the form still
        // takes a row of its own at x 0.
        if (x + width > w && x > 0)
        {
            x = 0;
            rowY += 40;
        }

        button->setBounds (x, rowY, width, 32);
        x += width + 8;
    }

    // The new-artist field's row is kept below the chips even while the field is hidden, so the
    // error line never moves when it shows.
    y = rowY + 40;
    artistNameField.setBounds (0, y, juce::jmin (w, 420), 36);
    y += 36 + 8;
    errorLabel.setBounds (0, y, w, 18);
    return y + 18;
}
