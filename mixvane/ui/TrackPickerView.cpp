/*
 * Lists one project's tracks for picking, under a header with back and New Track buttons, the
 * cover and the project's names. load asks the account's service for the tracks; the answer is
 * applied only while the view exists, shows the same project and holds the current ticket.
 * onTracksResult then fills the List or shows a status, with Retry after a failure. showStatus and
 * sizeList keep the List as tall as its rows, and a change of account drops every answer and all
 * shown data.
 */
#include "mixvane/ui/TrackPickerView.h"

#include "mixvane/service/JsonObject.h"
#include "mixvane/ui/AvatarGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/RoundedImage.h"
#include "mixvane/ui/TextFieldStyle.h"
#include "mixvane/ui/ViewportLayout.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

TrackPickerView::TrackPickerView (AccountScope& accountScopeToUse)
    : accountScope (accountScopeToUse)
{
    backButton.setButtonText ("Projects");
    backButton.icon = IconButton::back;
    newTrackButton.setButtonText ("New Track");
    newTrackButton.icon = IconButton::plus;
    styleSecondaryButton (backButton, Palette::surface);
    styleSecondaryButton (newTrackButton, Palette::surface);

    styleTextField (nameEditor, "Track name");
    stylePrimaryButton (createButton);
    styleLabel (titleLabel, TextStyle::title, Palette::text, juce::Justification::centredLeft);
    styleLabel (artistLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (statusLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centred);
    stylePrimaryButton (retryButton);

    viewport.setScrollBarsShown (true, false, false, false);
    viewport.setScrollBarThickness (8);
    viewport.setWantsKeyboardFocus (false); // only text fields take the keyboard; the rest is the host's
    // The viewport shows the list without owning it; the view keeps ownership.
    viewport.setViewedComponent (list.get(), false);

    addAndMakeVisible (backButton);
    addAndMakeVisible (newTrackButton);
    addChildComponent (nameEditor);
    addChildComponent (createButton);
    addAndMakeVisible (titleLabel);
    addAndMakeVisible (artistLabel);
    addAndMakeVisible (viewport);
    addChildComponent (statusLabel);
    addChildComponent (retryButton);

    backButton.onClick = [this]
    {
        if (onBack != nullptr)
            onBack();
    };
    // New Track toggles the inline editor open and closed.
    newTrackButton.onClick = [this] { showNewTrackEditor (! creating); };
    nameEditor.onReturnKey = [this] { createTrack(); };
    nameEditor.onEscapeKey = [this] { showNewTrackEditor (false); };
    createButton.onClick = [this] { createTrack(); };
    // Retry repeats the last load with the summary and cover kept from it.
    retryButton.onClick = [this] { load (summary, cover); };

    list->onTrackClicked = [this] (int index)
    {
        // The index is checked against the project's tracks, which the list's rows copy.
        if (onTrackChosen != nullptr && juce::isPositiveAndBelow (index, project.tracks.size()))
            onTrackChosen (project, index, cover);
    };

    accountScope.addListener (this);
}

TrackPickerView::~TrackPickerView()
{
    accountScope.removeListener (this);
    // Clearing the weak references makes answers still on their way find no view.
    masterReference.clear();
}

void TrackPickerView::load (const Model::ProjectSummary& projectSummary, const juce::Image& projectCover)
{
    showNewTrackEditor (false);
    // Creative members get no New Track button.
    newTrackButton.setVisible (projectSummary.role != "Creative");

    // The old tracks go at once; the status shown next also empties the list until the answer
    // arrives.
    project = {};
    summary = projectSummary;
    cover = projectCover;
    titleLabel.setText (summary.projectName, juce::dontSendNotification);
    artistLabel.setText (summary.artistName, juce::dontSendNotification);
    repaint();

    showStatus ("Loading tracks...", false);

    const juce::WeakReference<TrackPickerView> view (this);
    accountScope.call (
        "pluginListTracks", makeJsonObject ({ { "artistId", summary.artistId }, { "projectId", summary.projectId } }),
        [view, ticket = trackRequests.next(), askedFor = summary.projectId] (const VelmoraApi::Result& result)
        {
            // The user may have opened another project since.
            if (auto* picker = view.get();
                picker != nullptr && picker->summary.projectId == askedFor && picker->trackRequests.isCurrent (ticket))
                picker->onTracksResult (result);
        });
}

// Another account's project, its cover and its tracks are none of this account's business.
void TrackPickerView::accountScopeChanged()
{
    // Invalidating the tickets keeps answers requested for the previous account from being
    // applied.
    trackRequests.invalidate();
    showNewTrackEditor (false);
    project = {};
    summary = {};
    cover = {};
    titleLabel.setText ({}, juce::dontSendNotification);
    artistLabel.setText ({}, juce::dontSendNotification);
    statusLabel.setVisible (false);
    retryButton.setVisible (false);
    list->tracks.clear();
    list->setHoverIndex (-1);
    sizeList();
    repaint();
}

void TrackPickerView::onTracksResult (const VelmoraApi::Result& result)
{
    if (! result.succeeded())
    {
        // A failed call shows the service's error with Retry.
        showStatus (result.error, true);
        return;
    }

    Model::Project asked;
    asked.projectId = summary.projectId;
    asked.artistId = summary.artistId;
    asked.projectName = summary.projectName;
    asked.artistName = summary.artistName;
    asked.cover = summary.cover;

    // An unreadable answer, or one about another project, is no list of this one's tracks: shown as an
    // empty project it would offer to add a track the project may already have.
    const auto answered = Model::Project::fromTracksAnswer (result.data, asked);

    if (! answered.has_value())
    {
        showStatus (VelmoraApi::unexpectedAnswerSentence, true);
        return;
    }

    project = *answered;

    if (project.tracks.empty())
    {
        // An empty project shows a note without Retry; members who may add tracks get the editor
        // open with the project name prefilled.
        showStatus ("No track yet. Its first bounce will add it to Velmora.", false);

        if (summary.role != "Creative")
            showNewTrackEditor (true, summary.projectName);

        return;
    }

    statusLabel.setVisible (false);
    retryButton.setVisible (false);
    list->tracks = project.tracks;
    list->setHoverIndex (-1);
    sizeList();
}

void TrackPickerView::showStatus (const juce::String& text, bool showRetry)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setVisible (true);
    retryButton.setVisible (showRetry);
    // Any status replaces the list, so rows and hover are cleared with it.
    list->tracks.clear();
    list->setHoverIndex (-1);
    sizeList();
}

void TrackPickerView::sizeList()
{
    fitViewportContent (viewport,
                        [this] (int width) { list->setSize (width, List::rowHeight * (int) list->tracks.size()); });
    list->repaint();
}

void TrackPickerView::showNewTrackEditor (bool open, const juce::String& text)
{
    creating = open;
    nameEditor.setVisible (open);
    createButton.setVisible (open);

    if (open)
    {
        nameEditor.setText (text, false);

        // Focus is taken only while the editor is on screen; selecting everything lets typing
        // replace the prefilled name.
        if (nameEditor.isShowing())
            nameEditor.focus();

        nameEditor.selectAll();
    }

    // Layout runs again because an open editor pushes the viewport 46 pixels down.
    resized();
}

void TrackPickerView::createTrack()
{
    const auto name = nameEditor.getText().trim();

    if (name.isEmpty() || onNewTrack == nullptr)
        return;

    // Without the tracks' answer, the project is what the picker handed over.
    auto withTrack = project;

    // An empty id marks a project never answered, as after a failure; its fields then come from
    // the summary.
    if (withTrack.projectId.isEmpty())
    {
        withTrack.projectId = summary.projectId;
        withTrack.artistId = summary.artistId;
        withTrack.projectName = summary.projectName;
        withTrack.artistName = summary.artistName;
        withTrack.cover = summary.cover;
    }

    showNewTrackEditor (false);
    onNewTrack (withTrack, name, cover);
}

void TrackPickerView::paint (juce::Graphics& g)
{
    if (cover.isValid())
    {
        drawRoundedImage (g, cover, coverBounds, 8.0f);
        return;
    }

    g.setGradientFill (avatarGradient (summary.projectName, coverBounds));
    g.fillRoundedRectangle (coverBounds, 8.0f);
}

void TrackPickerView::resized()
{
    const auto w = getWidth(), h = getHeight();

    const auto backWidth = juce::jmin (w, 116);
    backButton.setBounds (0, 0, backWidth, juce::jmin (h, 32));
    // New Track takes up to 130 pixels right of the 116 reserved for back, and gets zero width
    // when none is left.
    const auto newWidth = juce::jmax (0, juce::jmin (w - 116, 130));
    newTrackButton.setBounds (w - newWidth, 0, newWidth, juce::jmin (h, 32));

    coverBounds = { 0.0f, 44.0f, 56.0f, 56.0f };
    titleLabel.setBounds (68, 50, juce::jmax (0, w - 68), 26);
    artistLabel.setBounds (68, 76, juce::jmax (0, w - 68), 18);

    auto y = 112;

    if (creating)
    {
        createButton.setBounds (w - 100, y, 100, 36);
        nameEditor.setBounds (0, y, juce::jmax (0, w - 108), 36);
        // The editor row is 36 high plus a 10-pixel gap before the list.
        y += 46;
    }

    const auto rest = juce::jmax (0, h - y);
    viewport.setBounds (0, y, w, rest);
    sizeList();

    const auto labelWidth = juce::jmin (w, 420);
    // The 40-pixel label, a 12-pixel gap and the 34-pixel Retry button, 86 in all, are centred in
    // the list's area.
    statusLabel.setBounds ((w - labelWidth) / 2, y + (rest - 86) / 2, labelWidth, 40);
    retryButton.setBounds (statusLabel.getX() + (labelWidth - 140) / 2, statusLabel.getY() + 52, 140, 34);
}

//==============================================================================
int TrackPickerView::List::rowAt (int y) const
{
    // Negative y maps to -1 first, since integer division would put y = -5 in row 0; rows past the
    // last track also give -1.
    const auto row = y >= 0 ? y / rowHeight : -1;
    return juce::isPositiveAndBelow (row, tracks.size()) ? row : -1;
}

juce::String TrackPickerView::List::versionLine (juce::int64 versionCount)
{
    if (versionCount == 0)
        return "No versions yet. Your bounce will be v1";

    // A count the service did not tell in a form that can be trusted promises no version number.
    if (versionCount < 0)
        return "Checking versions...";

    // For example 1 gives 1 version. Next bounce: v2, and 3 gives 3 versions. Next bounce: v4.
    return juce::String (versionCount) + (versionCount == 1 ? " version" : " versions") + ". Next bounce: v" +
           juce::String (versionCount + 1);
}

void TrackPickerView::List::mouseMove (const juce::MouseEvent& event)
{
    // A point below the last row sets the hover to -1, so no row is highlighted.
    hovered.set (rowAt (event.getPosition().y));
}

void TrackPickerView::List::mouseExit (const juce::MouseEvent&)
{
    hovered.set (-1);
}

void TrackPickerView::List::mouseUp (const juce::MouseEvent& event)
{
    const auto row = rowAt (event.getPosition().y);

    // Clicks below the last row are ignored.
    if (row >= 0 && onTrackClicked != nullptr)
        onTrackClicked (row);
}

void TrackPickerView::List::paint (juce::Graphics& g)
{
    const auto w = getWidth();
    const auto hoverIndex = hovered.get();

    for (int row = 0; row < (int) tracks.size(); ++row)
    {
        const auto y = row * rowHeight;

        // The hovered row gets a rounded highlight instead of a separator; the row right under it
        // skips its separator too, so no line touches the highlight, and the first row never has
        // one.
        if (row == hoverIndex)
        {
            g.setColour (Palette::surface);
            g.fillRoundedRectangle (0.0f, (float) y, (float) w, (float) rowHeight, 8.0f);
        }
        else if (row > 0 && row != hoverIndex + 1)
        {
            g.setColour (Palette::separator);
            g.fillRect (12, y, w - 24, 1);
        }

        // Each row has a chevron near the right edge; the text keeps 34 pixels clear of that side.
        const auto cx = (float) w - 20.5f;
        juce::Path chevron;
        chevron.startNewSubPath (cx, (float) y + 20.0f);
        chevron.lineTo (cx + 7.0f, (float) y + 26.0f);
        chevron.lineTo (cx, (float) y + 32.0f);
        g.setColour (Palette::secondaryText);
        g.strokePath (chevron,
                      juce::PathStrokeType (1.8f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

        const auto& track = tracks[(size_t) row];
        g.setColour (Palette::text);
        g.setFont (fontForStyle (TextStyle::emphasis));
        g.drawText (track.title, 12, y + 8, w - 34, 18, juce::Justification::centredLeft, true);

        g.setColour (Palette::secondaryText);
        g.setFont (fontForStyle (TextStyle::caption));
        g.drawText (versionLine (track.versionCount), 12, y + 26, w - 34, 18, juce::Justification::centredLeft, true);
    }
}
