#pragma once

#include "platform/Clock.h"
#include "shared/link/LanecastLinkMixSide.h"
#include "shared/ui/LevelMeter.h"
#include "shared/ui/SwitchButton.h"
#include "shared/ui/ClickFocusedLabel.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <vector>

/** The live Velmora Lanecast instances of this DAW process, one row per stem with its colour, name
    (renamed by double-click), level and include switch. Only the primary Mixvane instance lists them and
    sends the user's changes to the stems' slots; another one says why it has none. Message thread only.
*/
class LanecastPanel final : public juce::Component, private juce::Timer
{
public:
    /** One stem: the user's include and rename actions become requests in its slot. */
    class Row final : public juce::Component
    {
    public:
        Row (LanecastLink::MixSide* link, const Clock& clock);

        /** Takes the slot's state; the switch keeps the user's choice for 600 ms after a click. */
        void update (const LanecastLink::LiveSlot& entry);

        void paint (juce::Graphics& g) override;
        void resized() override;

        static constexpr juce::uint32 holdMs = 600;

        // For tests and snapshots.
        int getSlot() const noexcept { return slot; }
        juce::Label& getNameLabel() noexcept { return nameLabel; }
        SwitchButton& getIncludeSwitch() noexcept { return includeSwitch; }
        LevelMeter& getMeter() noexcept { return meter; }
        juce::Rectangle<float> getDotArea() const noexcept { return dotArea; }

    private:
        bool canRequest() const;
        void requestInclude();
        void requestRename();
        bool isHolding (juce::uint32 now) const noexcept;

        LanecastLink::MixSide* link;
        const Clock& clock;
        int slot = -1;
        juce::uint32 colour = 0;
        juce::Rectangle<float> dotArea;
        juce::uint32 holdStart = 0;
        bool holding = false;
        float levelLeft = 0.0f, levelRight = 0.0f;
        ClickFocusedLabel nameLabel;
        SwitchButton includeSwitch;
        LevelMeter meter;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Row)
    };

    LanecastPanel (LanecastLink::MixSide* link, const Clock& clock);
    ~LanecastPanel() override;

    /** Called with the number of live stems (before filtering) when it changes, and on the first tick. */
    std::function<void (int count)> onCountChanged;

    /** Recreates the rows for the stems the filter shows. */
    void rebuildRows();

    void resized() override;

    static constexpr int tickMs = 66;
    static constexpr int rowHeight = 42;
    static constexpr int filterThreshold = 5;

    static inline const juce::String primaryText {
        "Put Velmora Lanecast last on each track you want to send with your bounce: they appear here."
    };
    static inline const juce::String notPrimaryText {
        "Stems are recorded by the other Velmora Mixvane in this session. This one sends its own bounce, without stems."
    };

    // For tests and snapshots: one tick at once.
    void tick() { timerCallback(); }
    const std::vector<LanecastLink::LiveSlot>& getSlots() const noexcept { return slots; }
    int getNumRows() const noexcept { return rows.size(); }
    Row& getRow (int index) noexcept { return *rows[index]; }
    ClickFocusedField& getFilterField() noexcept { return filterField; }
    juce::Label& getEmptyLabel() noexcept { return emptyLabel; }

private:
    void timerCallback() override;
    bool isShown (const LanecastLink::LiveSlot& entry) const;
    void updateRowsInPlace();
    void layoutContent();

    LanecastLink::MixSide* link;
    const Clock& clock;
    std::vector<LanecastLink::LiveSlot> slots;
    int lastCount = -1;
    bool lastPrimary = true;
    ClickFocusedField filterField;
    juce::Label emptyLabel;
    juce::Viewport viewport;
    juce::Component content;
    juce::OwnedArray<Row> rows;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LanecastPanel)
};
