/*
 * Polls the link every 66 ms and mirrors its live stem slots as rows in a scrolling list, with a
 * filter field above it when there are many stems. On each tick the existing rows are refreshed in
 * place when the slots, track names and stem names are unchanged; otherwise the rows are rebuilt,
 * keeping one whose name is being edited. Rows turn the user's switch clicks and renames into
 * request values and counters in the stem's slot of the shared view, and only while this instance
 * is primary. Layout flows from resized to the viewport content, one fixed-height row per shown
 * stem.
 */
#include "mixvane/ui/LanecastPanel.h"

#include "mixvane/ui/ViewportLayout.h"
#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"
#include "shared/ui/Palette.h"
#include "shared/ui/TextStyle.h"

namespace
{
    constexpr int filterHeight = 28;
    constexpr int filterGap = 8;
    constexpr int scrollBarThickness = 6;
} // namespace

LanecastPanel::LanecastPanel (LanecastLink::MixSide* linkToUse, const Clock& clockToUse)
    : link (linkToUse)
    , clock (clockToUse)
{
    filterField.setFont (fontForStyle (TextStyle::body));
    filterField.setColour (juce::TextEditor::backgroundColourId, Palette::background);
    filterField.setTextToShowWhenEmpty ("Filter stems", Palette::secondaryText);
    filterField.setIndents (10, 0);
    filterField.setJustification (juce::Justification::centredLeft);
    // Every keystroke rebuilds the rows, so updateRowsInPlace can rely on the rows matching the
    // stems that the current filter shows.
    filterField.onTextChange = [this] { rebuildRows(); };

    // Shown only for more than five stems; the first tick decides.
    addChildComponent (filterField);

    // lastPrimary starts as true to match this initial text; the first tick that finds the
    // instance not primary swaps the text.
    emptyLabel.setText (primaryText, juce::dontSendNotification);
    styleLabel (emptyLabel, TextStyle::bodySecondary, Palette::secondaryText, juce::Justification::centred);
    emptyLabel.setMinimumHorizontalScale (1.0f);
    addAndMakeVisible (emptyLabel);

    viewport.setViewedComponent (&content, false);
    viewport.setScrollBarsShown (true, false);
    viewport.setScrollBarThickness (scrollBarThickness);
    viewport.setWantsKeyboardFocus (false); // only text fields take the keyboard; the rest is the host's
    addAndMakeVisible (viewport);

    startTimer (tickMs);
}

LanecastPanel::~LanecastPanel()
{
    // content is declared after viewport, so it is destroyed first; the viewport must let go of it
    // before that happens.
    viewport.setViewedComponent (nullptr, false);
}

//==============================================================================
void LanecastPanel::timerCallback()
{
    // A null link counts as not primary, which lists no stems and shows notPrimaryText.
    const auto primary = link != nullptr && link->isPrimary();

    // The peaks are taken only by the instance that shows them.
    auto list = primary ? link->listLiveSlots() : std::vector<LanecastLink::LiveSlot>();

    if (primary != lastPrimary)
    {
        lastPrimary = primary;
        emptyLabel.setText (primary ? primaryText : notPrimaryText, juce::dontSendNotification);
    }

    // Only the slot, track name and stem name decide the structure; colour, include state and
    // peaks change without a rebuild.
    const auto sameStructure =
        std::equal (list.begin(), list.end(), slots.begin(), slots.end(),
                    [] (const auto& a, const auto& b)
                    { return a.slot == b.slot && a.trackName == b.trackName && a.stemName == b.stemName; });

    slots = std::move (list);

    // lastCount starts at -1, so the first tick reports the count even when it is zero.
    if ((int) slots.size() != lastCount)
    {
        lastCount = (int) slots.size();

        if (onCountChanged != nullptr)
            onCountChanged (lastCount);
    }

    if (sameStructure)
        updateRowsInPlace();
    else
        rebuildRows();
}

bool LanecastPanel::isShown (const LanecastLink::LiveSlot& entry) const
{
    const auto filter = filterField.getText().trim();
    return filter.isEmpty() || entry.stemName.containsIgnoreCase (filter) ||
           entry.trackName.containsIgnoreCase (filter);
}

void LanecastPanel::updateRowsInPlace()
{
    auto rowIndex = 0;

    // Shown slots and rows are paired by order; the size check stops a mismatched pairing from
    // reading past the last row.
    for (const auto& entry : slots)
        if (isShown (entry) && rowIndex < rows.size())
            rows[rowIndex++]->update (entry);
}

void LanecastPanel::rebuildRows()
{
    const auto filterVisible = (int) slots.size() > filterThreshold;

    // A hidden field must not keep hiding stems with a text the user can no longer see.
    if (! filterVisible && filterField.getText().isNotEmpty())
        filterField.setText ({}, false);

    // A name the user is typing survives changes to the other rows: its row is kept while its slot stays.
    std::unique_ptr<Row> editing;

    // removeAndReturn takes the edited row out of the array's ownership, so the clear() below does
    // not delete it.
    for (int index = 0; index < rows.size() && editing == nullptr; ++index)
        if (rows[index]->getNameLabel().isBeingEdited())
            editing.reset (rows.removeAndReturn (index));

    rows.clear();

    for (const auto& entry : slots)
    {
        if (! isShown (entry))
            continue;

        // If the edited row's slot has gone, editing still owns that row and deletes it when the
        // function returns.
        auto* row = editing != nullptr && editing->getSlot() == entry.slot
                        ? rows.add (std::move (editing))
                        : rows.add (std::make_unique<Row> (link, clock));
        content.addAndMakeVisible (row);
        row->update (entry);
    }

    // Stems that the filter hides leave the list empty without the text.
    emptyLabel.setVisible (slots.empty());
    filterField.setVisible (filterVisible);
    // The filter's visibility changes the viewport's area, so the layout is redone after every
    // rebuild.
    resized();
}

void LanecastPanel::resized()
{
    auto area = getLocalBounds();

    if (filterField.isVisible())
    {
        filterField.setBounds (area.removeFromTop (filterHeight));
        area.removeFromTop (filterGap);
    }

    viewport.setBounds (area);
    emptyLabel.setBounds (area);
    layoutContent();
}

void LanecastPanel::layoutContent()
{
    fitViewportContent (viewport,
                        [this] (int width)
                        {
                            // Example: three rows make the content 126 pixels high, and the
                            // viewport scrolls once that exceeds its height.
                            content.setSize (width, rowHeight * rows.size());

                            for (int i = 0; i < rows.size(); ++i)
                                rows[i]->setBounds (0, rowHeight * i, width, rowHeight);
                        });
}

//==============================================================================
LanecastPanel::Row::Row (LanecastLink::MixSide* linkToUse, const Clock& clockToUse)
    : link (linkToUse)
    , clock (clockToUse)
{
    styleLabel (nameLabel, TextStyle::emphasis, Palette::text, juce::Justification::centredLeft);
    nameLabel.setInterceptsMouseClicks (true, true);
    nameLabel.setColour (juce::Label::backgroundWhenEditingColourId, Palette::background);
    nameLabel.setColour (juce::Label::outlineWhenEditingColourId, Palette::accent);
    nameLabel.onTextChange = [this] { requestRename(); };
    addAndMakeVisible (nameLabel);

    includeSwitch.onClick = [this] { requestInclude(); };
    addAndMakeVisible (includeSwitch);
    addAndMakeVisible (meter);
}

bool LanecastPanel::Row::isHolding (juce::uint32 now) const noexcept
{
    // The hold ends once holdMs have passed since the last click, as measured by the clock's
    // elapsedSince.
    return holding && Clock::elapsedSince (holdStart, now) < holdMs;
}

void LanecastPanel::Row::update (const LanecastLink::LiveSlot& entry)
{
    slot = entry.slot;

    if (! nameLabel.isBeingEdited())
        nameLabel.setText (entry.stemName, juce::dontSendNotification);

    // During a hold the slot may still publish the old include state, so the switch keeps the
    // state the user gave it.
    if (! isHolding (clock.getMillisecondCounter()))
    {
        holding = false;
        includeSwitch.setToggleState (entry.included, juce::dontSendNotification);
    }

    // Each tick the shown level falls to 85 percent unless a higher peak arrives: a peak of 1.0
    // reads 0.85 after one tick and about 0.2 after ten.
    levelLeft = std::max (levelLeft * 0.85f, entry.peakLeft);
    levelRight = std::max (levelRight * 0.85f, entry.peakRight);
    meter.levels[0] = levelLeft;
    meter.levels[1] = levelRight;
    meter.repaint();

    if (entry.colour != colour)
    {
        colour = entry.colour;
        repaint();
    }

    setAlpha (entry.included ? 1.0f : 0.55f);
}

bool LanecastPanel::Row::canRequest() const
{
    // Requests need the shared view, a slot within LinkFile::numSlots and primary status; a row
    // that has not yet been updated has slot -1 and cannot send a request.
    return link != nullptr && link->getView() != nullptr && slot >= 0 && slot < LinkFile::numSlots && link->isPrimary();
}

void LanecastPanel::Row::requestInclude()
{
    if (canRequest())
    {
        auto& target = link->getView()->slots[slot];
        // The value is written before the counter is bumped, so the new value is already in place
        // when the counter changes.
        LinkAtomic::exchange (target.includeRequestValue, includeSwitch.getToggleState() ? 1 : 0);
        LinkAtomic::fetchAdd (target.includeRequestCounter, 1);
    }

    // Until the Lanecast instance has adopted and republished the change, the slot still shows the old one.
    holdStart = clock.getMillisecondCounter();
    holding = true;
}

void LanecastPanel::Row::requestRename()
{
    const auto text = nameLabel.getText().trim();

    // A blank name is not sent; once editing ends, the next update puts the stem's name back.
    if (text.isEmpty() || ! canRequest())
        return;

    auto& target = link->getView()->slots[slot];
    LanecastLink::writeText (target.requestedName, text);
    LinkAtomic::fetchAdd (target.renameRequestCounter, 1);
}

void LanecastPanel::Row::paint (juce::Graphics& g)
{
    g.setColour (Palette::separator);
    // The separator starts at x 16, where the name label begins.
    g.fillRect (16, getHeight() - 1, std::max (getWidth() - 16, 0), 1);

    // A host that gives no colour leaves no dot; the name stays where it is.
    if (colour >= 0x01000000u)
    {
        g.setColour (juce::Colour (colour));
        g.fillEllipse (dotArea);
    }
}

void LanecastPanel::Row::resized()
{
    const auto innerHeight = std::max (getHeight() - 1, 0);
    auto area = juce::Rectangle<int> (0, 0, getWidth(), innerHeight);

    // Example at 300 by 42: the dot sits at (1, 16), the switch spans 254 to 300, the meter 188 to
    // 244 at y 15, and the name 16 to 178 at y 11.
    const auto dotSlot = area.removeFromLeft (10);
    const auto dotX = dotSlot.getX() + (dotSlot.getWidth() - 8) / 2;
    dotArea = juce::Rectangle<int> (dotX, (innerHeight - 8) / 2, 8, 8).toFloat();
    area.removeFromLeft (6);

    includeSwitch.setBounds (area.removeFromRight (46));
    area.removeFromRight (10);

    const auto meterSlot = area.removeFromRight (56);
    meter.setBounds (meterSlot.getX() + (meterSlot.getWidth() - 56) / 2, (innerHeight - 10) / 2, 56, 10);
    area.removeFromRight (10);

    nameLabel.setBounds (area.getX(), (innerHeight - 18) / 2, area.getWidth(), 18);
}
