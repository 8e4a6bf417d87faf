/*
 * Lists the account's projects as a grid of cards in a scrolling viewport and narrows them by the
 * search text. reload asks the service, onListResult parses the answer, applyFilter picks what the
 * Grid shows, and layOutGrid sizes the Grid and then calls fetchCovers. The Grid reads the covers
 * map by reference, so a finished download only needs a repaint. RequestGeneration tickets drop
 * stale list and cover answers, weak references drop answers that arrive after the view is gone,
 * and a change of account clears every piece of account state at once.
 */
#include "mixvane/ui/ProjectPickerView.h"

#include "mixvane/service/JsonObject.h"
#include "mixvane/ui/AvatarGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/RoundedImage.h"
#include "mixvane/ui/TextFieldStyle.h"
#include "mixvane/ui/ViewportLayout.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr int gap = 16;           // between columns and rows
    constexpr int captionHeight = 42; // below the cover: a gap of 6, the name (18), the artist (16), a spare 2

    // The view and all that hold it are visible, up to the window, which the host shows while it exists
    // (isShowing would also ask for the window to be on the desktop).
    bool isOnItsPage (const juce::Component& view)
    {
        // The loop stops at the topmost component, which has no parent, so the window's own
        // visibility is never tested.
        for (auto* component = &view; component->getParentComponent() != nullptr;
             component = component->getParentComponent())
            if (! component->isVisible())
                return false;

        return true;
    }

    // Upper case on both sides: a case-insensitive substring test.
    bool containsIgnoringCase (const juce::String& text, const juce::String& query)
    {
        return text.toUpperCase().contains (query.toUpperCase());
    }
} // namespace

ProjectPickerView::ProjectPickerView (AccountScope& accountScopeToUse)
    : accountScope (accountScopeToUse)
{
    titleLabel.setText ("Choose a project", juce::dontSendNotification);
    tipLabel.setText (
        "Tip: create one project per album, EP or single, not playlists like \"my beats\". For a single, "
        "name the project like the track: its instrumental, extended and other versions will fit in later.",
        juce::dontSendNotification);

    styleLabel (titleLabel, TextStyle::title, Palette::text, juce::Justification::centredLeft);
    styleLabel (tipLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (statusLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centred);

    styleTextField (searchField, "Search projects or artists");
    searchField.onTextChange = [this] { applyFilter(); };

    stylePrimaryButton (retryButton);
    retryButton.onClick = [this] { reload(); };

    // The grid is a member, so the viewport must not delete it.
    viewport.setViewedComponent (&grid, false);
    // Each scroll can bring new cards into sight, and those need their covers.
    viewport.onScrolled = [this] { fetchCovers(); };
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (8);
    viewport.setWantsKeyboardFocus (false); // only text fields take the keyboard; the rest is the host's

    // These are the artists from the last list that parsed; after an account change the list is
    // empty until a new one arrives.
    grid.onNewClicked = [this]
    {
        if (onNewProject != nullptr)
            onNewProject (artists);
    };

    grid.onProjectClicked = [this] (const Model::ProjectSummary& project)
    {
        // A found entry can still hold an invalid image while its download runs or after it
        // failed; a missing one is passed as an empty image.
        const auto cover = covers.find (project.cover);

        if (onProjectChosen != nullptr)
            onProjectChosen (project, cover != covers.end() ? cover->second : juce::Image());
    };

    addAndMakeVisible (titleLabel);
    addAndMakeVisible (tipLabel);
    addAndMakeVisible (searchField);
    // Status and retry start hidden and are brought to the front because the viewport, added after
    // them, would otherwise cover them.
    addChildComponent (statusLabel);
    addChildComponent (retryButton);
    addAndMakeVisible (viewport);
    statusLabel.toFront (false);
    retryButton.toFront (false);

    // Listening starts here and stops in the destructor, before the weak references are cleared.
    accountScope.addListener (this);
}

ProjectPickerView::~ProjectPickerView()
{
    accountScope.removeListener (this);
    // Clearing the master reference makes pending list and cover callbacks find a null view and
    // return.
    masterReference.clear();
}

void ProjectPickerView::reload()
{
    // showStatus also empties the grid, so the old cards vanish while the new list loads.
    showStatus ("Loading your projects...", false);

    // Only the newest list asked for is shown.
    const juce::WeakReference<ProjectPickerView> view (this);
    // Each reload takes a new ticket; an older answer that arrives later fails isCurrent and is
    // dropped.
    accountScope.call ("pluginListProjects", makeJsonObject ({}),
                       [view, ticket = listRequests.next()] (const VelmoraApi::Result& result)
                       {
                           if (auto* picker = view.get(); picker != nullptr && picker->listRequests.isCurrent (ticket))
                               picker->onListResult (result);
                       });
}

void ProjectPickerView::onListResult (const VelmoraApi::Result& result)
{
    // A failed call shows its error with the retry button, and the grid stays empty.
    if (! result.succeeded())
    {
        showStatus (result.error, true);
        return;
    }

    // An answer the reader refused lists nothing: shown as an account without projects, it would invite a
    // new project that the account may already have.
    if (! result.data.isObject())
    {
        showStatus (VelmoraApi::unexpectedAnswerSentence, true);
        return;
    }

    // Projects and artists come from the same answer object.
    projects = Model::parseProjectList (result.data);
    artists = Model::parseArtistList (result.data);
    statusLabel.setVisible (false);
    retryButton.setVisible (false);
    // The search text the user typed is kept and applied to the new list.
    applyFilter();
}

// Another account's projects, artists, covers and search text must never show.
void ProjectPickerView::accountScopeChanged()
{
    // Both generations move on, so any list or cover answer for the old account is dropped when it
    // arrives.
    listRequests.invalidate();
    coverRequests.invalidate();
    projects.clear();
    artists.clear();
    covers.clear();
    // Cleared here so that covers for the new account are not held back by the old download.
    coverInFlight = {};
    // With notification off, onTextChange does not run applyFilter, which would bring the tile
    // back before a list exists.
    searchField.setText ({}, false);
    statusLabel.setVisible (false);
    retryButton.setVisible (false);
    grid.showNewTile = false;
    grid.shown.clear();
    layOutGrid();
}

void ProjectPickerView::showStatus (const juce::String& text, bool withRetry)
{
    statusLabel.setText (text, juce::dontSendNotification);
    statusLabel.setVisible (true);
    retryButton.setVisible (withRetry);

    // No tile while loading or after an error, so a new project is never offered while the
    // account's projects are unknown.
    grid.showNewTile = false;
    grid.shown.clear();
    layOutGrid();
}

void ProjectPickerView::applyFilter()
{
    // Trimmed, so a query of only spaces shows every project; "mo" keeps both a project
    // "Moonlight" and one by the artist "Amos", in list order.
    const auto query = searchField.getText().trim();

    // The tile stays even when no project matches.
    grid.showNewTile = true;
    grid.shown.clear();

    for (const auto& project : projects)
        if (query.isEmpty() || containsIgnoringCase (project.projectName, query) ||
            containsIgnoringCase (project.artistName, query))
            grid.shown.push_back (project);

    layOutGrid();
}

// Only the covers of cards in sight are fetched, one at a time and in reading order: a list of many
// projects then never keeps the pool from the user's own requests, and a page left asks for none.
void ProjectPickerView::fetchCovers()
{
    // At most one download at a time, and none while this page or a parent is hidden.
    if (coverInFlight.isNotEmpty() || ! isOnItsPage (*this))
        return;

    const auto inSight = viewport.getViewArea();
    // With the tile shown, shown[0] is cell 1, so each card's cell is its index plus this offset.
    const auto firstCell = grid.showNewTile ? 1 : 0;

    for (size_t index = 0; index < grid.shown.size(); ++index)
    {
        const auto& address = grid.shown[index].cover;

        // Skipped: no cover address, an address already known (fetched, failed or running), or a
        // card outside the visible area.
        if (address.isEmpty() || covers.count (address) > 0 ||
            ! grid.cardBounds ((int) index + firstCell).intersects (inSight))
            continue;

        // Entered before the download starts, so that no address is ever asked for twice.
        covers[address] = {};
        coverInFlight = address;

        const juce::WeakReference<ProjectPickerView> view (this);
        // The ticket is the current one, not a new one: all covers share one generation, which
        // only an account change moves on.
        accountScope.fetchImage (address,
                                 [view, address, ticket = coverRequests.current()] (const juce::Image& image)
                                 {
                                     auto* picker = view.get();

                                     if (picker == nullptr)
                                         return;

                                     // Cleared even for a stale answer, so the chain of downloads
                                     // goes on.
                                     picker->coverInFlight = {};

                                     if (picker->coverRequests.isCurrent (ticket))
                                     {
                                         // A failed download stores an invalid image, so the
                                         // address stays known, is not asked for again, and its
                                         // card keeps the gradient.
                                         picker->covers[address] = image;
                                         picker->grid.repaint();
                                     }

                                     // Starts the next visible cover, if any, once this one is
                                     // done.
                                     picker->fetchCovers();
                                 });
        // Only one download starts per call; its callback calls this function again.
        return;
    }
}

void ProjectPickerView::layOutGrid()
{
    fitViewportContent (viewport, [this] (int width) { grid.layoutForWidth (width); });
    grid.repaint();
    // A resized grid may bring new cards into sight.
    fetchCovers();
}

void ProjectPickerView::visibilityChanged()
{
    // Showing the page again resumes downloads that isOnItsPage held back.
    fetchCovers();
}

void ProjectPickerView::paint (juce::Graphics& g)
{
    // Only the tip panel is painted here; the children draw the rest.
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (tipBounds, 8.0f);
}

void ProjectPickerView::resized()
{
    const auto w = getWidth();
    auto left = getHeight();
    // Hands out height from the top down, never more than is left and never below zero: on a page
    // 60 high the title gets 32, the gap 10, the tip 18, and the grid gap and viewport nothing.
    const auto take = [&left] (int wanted)
    {
        const auto taken = juce::jmin (wanted, juce::jmax (0, left));
        left -= taken;
        return taken;
    };

    const auto titleHeight = take (32);
    // The search field takes up to 240 pixels on the right; the title takes the rest of the row.
    const auto searchWidth = juce::jmin (w, 240);
    searchField.setBounds (w - searchWidth, 0, searchWidth, titleHeight);
    titleLabel.setBounds (0, 0, w - searchWidth, titleHeight);

    const auto tipGap = take (10);
    const auto tipHeight = take (46);
    tipBounds = juce::Rectangle<int> (0, titleHeight + tipGap, w, tipHeight).toFloat();
    // The tip text sits inside its panel, inset 12 at each side and 4 at top and bottom.
    tipLabel.setBounds (12, juce::roundToInt (tipBounds.getY() + 4.0f), juce::jmax (0, w - 24),
                        juce::jmax (0, tipHeight - 8));

    const auto gridGap = take (12);
    const auto top = titleHeight + tipGap + tipHeight + gridGap;
    viewport.setBounds (0, top, w, left);
    layOutGrid();

    const auto boxWidth = juce::jmin (w, 420);
    const auto x = (w - boxWidth) / 2;
    // 86 is the label's 40, a gap of 12 and the button's 34; the box is centred in the viewport's
    // area and can start above it when that area is shorter.
    const auto y = top + (left - 86) / 2;
    statusLabel.setBounds (x, y, boxWidth, 40);
    retryButton.setBounds (x + (boxWidth - 140) / 2, y + 52, 140, 34);
}

//==============================================================================
ProjectPickerView::Grid::Grid (const std::map<juce::String, juce::Image>& coversToShow)
    : covers (coversToShow)
{
}

void ProjectPickerView::Grid::layoutForWidth (int width)
{
    // As many cards of at least 112 as fit with gaps of 16: width 500 gives (516) / 128 = 4
    // columns.
    columns = juce::jmax (1, (width + gap) / (112 + gap));
    // The spare width goes to the cards: (500 - 64 + 16) / 4 = 113, and 4 * 113 + 3 * 16 = 500.
    cardWidth = (width - gap * columns + gap) / columns;

    // Rows round up: 9 cells in 4 columns take 3 rows, 3 * (113 + 42 + 16) - 16 = 497 high; no
    // cells gives -16, clamped to 0.
    const auto rows = (getCellCount() + columns - 1) / columns;
    setSize (width, juce::jmax (0, rows * (cardWidth + captionHeight + gap) - gap));
}

juce::Rectangle<int> ProjectPickerView::Grid::cardBounds (int cell) const
{
    // Cells run left to right, then down: cell 5 in 4 columns of 113 is column 1, row 1, at (129,
    // 171).
    const auto column = cell % columns, row = cell / columns;
    return { column * (cardWidth + gap), row * (cardWidth + captionHeight + gap), cardWidth,
             cardWidth + captionHeight };
}

int ProjectPickerView::Grid::cellAt (juce::Point<int> position) const
{
    // A point in a gap between cards matches no cell and gives -1.
    for (int cell = 0; cell < getCellCount(); ++cell)
        if (cardBounds (cell).contains (position))
            return cell;

    return -1;
}

void ProjectPickerView::Grid::mouseMove (const juce::MouseEvent& event)
{
    hovered.set (cellAt (event.getPosition()));
}

void ProjectPickerView::Grid::mouseExit (const juce::MouseEvent&)
{
    hovered.set (-1);
}

void ProjectPickerView::Grid::mouseUp (const juce::MouseEvent& event)
{
    // The click goes to the cell under the release point, even if the press began elsewhere.
    clickCell (cellAt (event.getPosition()));
}

void ProjectPickerView::Grid::clickCell (int cell)
{
    // Rejects -1 from a gap and any cell past the end.
    if (! juce::isPositiveAndBelow (cell, getCellCount()))
        return;

    if (showNewTile && cell == 0)
    {
        if (onNewClicked != nullptr)
            onNewClicked();

        return;
    }

    if (onProjectClicked != nullptr)
        onProjectClicked (shown[(size_t) (cell - (showNewTile ? 1 : 0))]);
}

void ProjectPickerView::Grid::paint (juce::Graphics& g)
{
    if (showNewTile)
        paintNewTile (g);

    for (size_t index = 0; index < shown.size(); ++index)
        paintCard (g, shown[index], (int) index + (showNewTile ? 1 : 0));
}

void ProjectPickerView::Grid::paintNewTile (juce::Graphics& g) const
{
    // Inset by 1 on each side so the 1.5 wide dashed outline stays inside the cell.
    const auto side = (float) juce::jmax (0, cardWidth - 2);
    const juce::Rectangle<float> square (1.0f, 1.0f, side, side);

    juce::Path outline, dashed;
    outline.addRoundedRectangle (square, 8.0f);
    const float dashes[] = { 6.0f, 4.0f };
    // The outline is turned into dashes 6 long with gaps of 4, then filled.
    juce::PathStrokeType (1.5f).createDashedStroke (dashed, outline, dashes, 2);
    g.setColour (hovered.get() == 0 ? Palette::accent : Palette::switchOff);
    g.fillPath (dashed);

    g.setColour (Palette::accent);
    // A plus sign 26 across, centred in the square; its 3 thick bars start at 11.5 so they meet at
    // the middle, 11.5 + 1.5 = 13.
    const auto x0 = 1.0f + (side - 26.0f) * 0.5f, y0 = 1.0f + (side - 26.0f) * 0.5f;
    g.fillRoundedRectangle (x0, y0 + 11.5f, 26.0f, 3.0f, 1.5f);
    g.fillRoundedRectangle (x0 + 11.5f, y0, 3.0f, 26.0f, 1.5f);

    g.setFont (fontForStyle (TextStyle::emphasis));
    // The label keeps the colour set above and sits on the same line as a card's name.
    g.drawText ("New project", 0, cardWidth + 6, cardWidth, 18, juce::Justification::centredLeft, true);
}

void ProjectPickerView::Grid::paintCard (juce::Graphics& g, const Model::ProjectSummary& project, int cell) const
{
    const auto card = cardBounds (cell);
    const auto x = card.getX(), y = card.getY();
    const auto square = juce::Rectangle<int> (x, y, cardWidth, cardWidth).toFloat();

    const auto cover = covers.find (project.cover);

    // A missing or invalid cover falls back to a gradient drawn from the project's name.
    if (cover != covers.end() && cover->second.isValid())
    {
        drawRoundedImage (g, cover->second, square, 8.0f);
    }
    else
    {
        g.setGradientFill (avatarGradient (project.projectName, square));
        g.fillRoundedRectangle (square, 8.0f);
    }

    // The hover outline is inset like the tile's so its 2 pixel stroke stays in the square.
    if (cell == hovered.get())
    {
        const auto side = (float) juce::jmax (0, cardWidth - 2);
        g.setColour (Palette::accent);
        g.drawRoundedRectangle ((float) x + 1.0f, (float) y + 1.0f, side, side, 8.0f, 2.0f);
    }

    g.setColour (Palette::text);
    g.setFont (fontForStyle (TextStyle::emphasis));
    // The name line (from 6, 18 high) and the artist line (from 24, 16 high) fit in the 42 caption
    // height.
    g.drawText (project.projectName, x, y + cardWidth + 6, cardWidth, 18, juce::Justification::centredLeft, true);

    g.setColour (Palette::secondaryText);
    g.setFont (fontForStyle (TextStyle::caption));
    // A project with the role "Creative" is marked as a collaboration.
    const auto artistLine = project.artistName + (project.role == "Creative" ? " - Collaborator" : "");
    g.drawText (artistLine, x, y + cardWidth + 24, cardWidth, 16, juce::Justification::centredLeft, true);
}
