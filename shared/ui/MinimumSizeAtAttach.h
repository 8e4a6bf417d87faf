#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Shows a resizable editor at its minimum size while the host attaches it to its window, then gives it
    back the size it opened at. Ardour takes the smallest size of a plug-in's window from the size the
    plug-in's view has when it is attached: an editor that opened at a larger kept size could then never
    be made smaller again. The kept size follows once the host's window has been on the screen for a
    moment: Ardour lays out a window it has not shown yet from the attach size alone, and would lose a
    size asked for before, and when it reopens a project it sets the attach size once more, about 50 ms
    after the window is on the screen, which must find the editor still at its minimum.
*/
class MinimumSizeAtAttach final : private juce::ComponentListener, private juce::Timer
{
public:
    MinimumSizeAtAttach (juce::Component& editor, int minimumWidth, int minimumHeight);
    ~MinimumSizeAtAttach() override;

    /** True from the attach until the editor has its kept size back, while it still has the minimum size:
        that size is not the user's. A size that the host gives it meanwhile is, and stays.
    */
    bool isHoldingMinimum() const noexcept;

private:
    void componentParentHierarchyChanged (juce::Component& component) override;
    void timerCallback() override;

    juce::Component& editor;
    const int minimumWidth, minimumHeight;
    bool attached = false;
    bool holding = false;
    int ticksOnScreen = 0;
    int keptWidth = 0, keptHeight = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MinimumSizeAtAttach)
};
