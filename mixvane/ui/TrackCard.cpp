/*
 * Shows the linked track with its project's cover, names and next version, and lets the user
 * switch tracks or name a new one through a popup menu. setProject stores the titles, selected
 * index and creation right that buildTrackMenu and menuItemChosen use later. The menu callback
 * carries its own copies of titles and suggestions and reaches the card through a weak reference.
 * Other name swaps the title label for an inline editor, which finishNameEdit closes again.
 */
#include "mixvane/ui/TrackCard.h"

#include "mixvane/ui/AvatarGradient.h"
#include "mixvane/ui/ButtonStyles.h"
#include "mixvane/ui/RoundedImage.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

TrackCard::TrackCard()
{
    styleLabel (projectLine, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);
    styleLabel (trackTitleLabel, TextStyle::title, Palette::text, juce::Justification::centredLeft);
    styleLabel (nextLabel, TextStyle::caption, Palette::secondaryText, juce::Justification::centredLeft);

    changeButton.setButtonText ("Change Track");
    changeButton.icon = IconButton::swap;
    styleSecondaryButton (changeButton, Palette::white);

    removeButton.setButtonText ("Remove Link");
    removeButton.icon = IconButton::close;
    styleSecondaryButton (removeButton, Palette::white);
    removeButton.setColour (juce::TextButton::textColourOffId, Palette::red);

    nameEditor.setFont (fontForStyle (TextStyle::title));
    nameEditor.setColour (juce::TextEditor::backgroundColourId, Palette::white);
    nameEditor.setTextToShowWhenEmpty ("New track name", Palette::secondaryText);
    nameEditor.setIndents (8, 0);
    nameEditor.setJustification (juce::Justification::centredLeft);

    addAndMakeVisible (projectLine);
    addAndMakeVisible (trackTitleLabel);
    addAndMakeVisible (nextLabel);
    addAndMakeVisible (changeButton);
    addAndMakeVisible (removeButton);
    addChildComponent (nameEditor);

    changeButton.onClick = [this] { showTrackMenu(); };
    removeButton.onClick = [this]
    {
        if (onRemoveLink != nullptr)
            onRemoveLink();
    };
    nameEditor.onReturnKey = [this] { finishNameEdit (true); };
    nameEditor.onEscapeKey = [this] { finishNameEdit (false); };
    nameEditor.onFocusLost = [this] { finishNameEdit (false); };
}

TrackCard::~TrackCard()
{
    // Clearing the weak references here means a menu still open after the card is gone finds no
    // card to call.
    masterReference.clear();
}

void TrackCard::setProject (const Model::Project& project, int trackIndex)
{
    projectName = project.projectName;
    selectedIndex = trackIndex;
    canCreate = project.role != "Creative";

    titles.clear();

    for (const auto& track : project.tracks)
        titles.add (track.title);

    // The editor always passes a valid index; an invalid one shows no track rather than reading past the list.
    const auto hasTrack = juce::isPositiveAndBelow (trackIndex, project.tracks.size());
    const auto track = hasTrack ? project.tracks[(size_t) trackIndex] : Model::Track {};
    selectedTitle = track.title;

    projectLine.setText (projectName + " - " + project.artistName, juce::dontSendNotification);
    trackTitleLabel.setText (selectedTitle, juce::dontSendNotification);
    // A negative count means versions are still unknown; otherwise 3 versions read Next bounce:
    // v4.
    nextLabel.setText (! hasTrack               ? juce::String()
                       : track.versionCount < 0 ? juce::String ("Checking versions...")
                                                : "Next bounce: v" + juce::String (track.versionCount + 1),
                       juce::dontSendNotification);
    repaint();
}

void TrackCard::setCover (const juce::Image& image)
{
    cover = image;
    repaint();
}

//==============================================================================
juce::String TrackCard::baseTrackName (const juce::String& title)
{
    // Only a last " (" group that ends the title is cut: Song (Live) (Clean) gives Song (Live);
    // text after the bracket, or " (" at the very start, keeps the title whole.
    const auto open = title.lastIndexOf (" (");
    return open > 0 && title.endsWith (")") ? title.substring (0, open) : title;
}

juce::StringArray TrackCard::versionNameSuggestions() const
{
    const auto base = baseTrackName (selectedTitle);
    juce::StringArray suggestions;

    for (const auto* version : { "Instrumental", "Extended", "Radio Edit", "Acapella", "Clean", "Sped Up" })
    {
        const auto candidate = base + " (" + version + ")";

        // A suggestion is dropped only when the project already has that exact title.
        if (! titles.contains (candidate))
            suggestions.add (candidate);
    }

    return suggestions;
}

juce::PopupMenu TrackCard::buildTrackMenu (const juce::StringArray& suggestions) const
{
    juce::PopupMenu menu;
    menu.addSectionHeader ("Tracks in " + projectName);

    for (int index = 0; index < titles.size(); ++index)
        menu.addItem (trackItemBase + index, titles[index], true, index == selectedIndex);

    if (canCreate)
    {
        menu.addSeparator();
        menu.addSectionHeader ("New track");

        for (int index = 0; index < suggestions.size(); ++index)
            menu.addItem (firstSuggestionItem + index, suggestions[index]);

        menu.addItem (otherNameItem, "Other name...");
    }

    return menu;
}

void TrackCard::showTrackMenu()
{
    const auto suggestions = versionNameSuggestions();
    // The popup outlives this call, so its callback reaches the card only through a weak reference
    // and gets the suggestions and titles as they were when the menu opened.
    const juce::WeakReference<TrackCard> card (this);

    buildTrackMenu (suggestions)
        .showMenuAsync (juce::PopupMenu::Options().withTargetComponent (&changeButton),
                        [card, suggestions, menuTitles = titles] (int id)
                        {
                            if (auto* liveCard = card.get())
                                liveCard->menuItemChosen (id, suggestions, menuTitles);
                        });
}

void TrackCard::menuItemChosen (int id, const juce::StringArray& menuSuggestions, const juce::StringArray& menuTitles)
{
    // Id 0 comes from a dismissed menu.
    if (id == 0)
        return;

    if (id == otherNameItem)
    {
        trackTitleLabel.setVisible (false);
        // The editor starts with the base name and a space, caret at the end, ready for a version
        // word.
        nameEditor.setText (baseTrackName (selectedTitle) + " ", false);
        nameEditor.setVisible (true);
        nameEditor.focus();
        nameEditor.moveCaretToEnd();
        return;
    }

    if (id >= trackItemBase)
    {
        const auto menuIndex = id - trackItemBase;

        if (! juce::isPositiveAndBelow (menuIndex, menuTitles.size()))
            return;

        // The same place when the list is unchanged; otherwise the same title, wherever it is now.
        const auto& title = menuTitles[menuIndex];
        // Titles refreshed while the menu was open are searched again: menu [A, B, C] now [A, C],
        // choosing C at 2 finds no C there and selects index 1; a removed title selects nothing.
        const auto index = titles[menuIndex] == title ? menuIndex : titles.indexOf (title);

        if (index >= 0 && onTrackSelected != nullptr)
            onTrackSelected (index);

        return;
    }

    // Ids below trackItemBase other than otherNameItem are suggestions; ids between the groups
    // fail the range check.
    const auto suggestion = id - firstSuggestionItem;

    if (juce::isPositiveAndBelow (suggestion, menuSuggestions.size()) && onNewTrackName != nullptr)
        onNewTrackName (menuSuggestions[suggestion]);
}

void TrackCard::finishNameEdit (bool accept)
{
    // Hiding the editor can make it lose focus and call this again; the visibility check turns
    // that second call into nothing.
    if (! nameEditor.isVisible())
        return;

    const auto name = nameEditor.getText().trim();
    nameEditor.setVisible (false);
    trackTitleLabel.setVisible (true);

    // A blank name closes the editor without creating anything.
    if (accept && name.isNotEmpty() && onNewTrackName != nullptr)
        onNewTrackName (name);
}

//==============================================================================
void TrackCard::paint (juce::Graphics& g)
{
    g.setColour (Palette::surface);
    g.fillRoundedRectangle (getLocalBounds().toFloat(), 16.0f);

    if (cover.isValid())
    {
        drawRoundedImage (g, cover, coverBounds, 8.0f);
        return;
    }

    g.setGradientFill (avatarGradient (projectName, coverBounds));
    g.fillRoundedRectangle (coverBounds, 8.0f);
}

void TrackCard::resized()
{
    const auto w = getWidth(), h = getHeight();
    const auto innerWidth = juce::jmax (w - 32, 0), innerHeight = juce::jmax (h - 32, 0);

    const auto coverStrip = juce::jmin (innerWidth, 80);
    coverBounds = juce::Rectangle<int> (16 + (coverStrip - 80) / 2, 16 + (innerHeight - 80) / 2, 80, 80).toFloat();

    // rest is the width right of the cover less a gap of up to 16: width 400 gives 368 - 80 - 16 =
    // 272, so 142-wide buttons start at 242 and the text column is 114.
    const auto rest = innerWidth - coverStrip - juce::jmin (innerWidth - coverStrip, 16);
    const auto buttonWidth = juce::jmin (rest, 142);
    const auto buttonX = 16 + innerWidth - buttonWidth;
    changeButton.setBounds (buttonX, 16, buttonWidth, juce::jmin (innerHeight, 36));
    // The remove button sits 8 pixels under the change button and shrinks to nothing once the
    // inner height drops below 44.
    removeButton.setBounds (buttonX, 60, buttonWidth, juce::jmax (0, juce::jmin (innerHeight - 44, 36)));

    const auto textX = 16 + coverStrip + 16;
    const auto textWidth = rest - buttonWidth - juce::jmin (rest - buttonWidth, 16);
    const auto y0 = 16 + (innerHeight - 72) / 2;
    projectLine.setBounds (textX, y0, textWidth, 24);
    trackTitleLabel.setBounds (textX, y0 + 24, textWidth, 24);
    nextLabel.setBounds (textX, y0 + 48, textWidth, 24);
    // The editor covers the title row, 8 pixels further left so its indent lines its text up with
    // the label's.
    nameEditor.setBounds (textX - 8, y0 + 20, juce::jmax (textWidth, 0) + 8, 32);
}
