#include "shared/ui/MinimumSizeAtAttach.h"

#include "platform/NativeWindow.h"

namespace
{
    constexpr int shownCheckMs = 20;

    // How long the window shows its minimum once it is on the screen: well past the host's late attach
    // size. A busy message thread only makes it longer.
    constexpr int ticksAtMinimumOnScreen = 15;
} // namespace

MinimumSizeAtAttach::MinimumSizeAtAttach (juce::Component& editorToWatch, int minimumWidthToUse, int minimumHeightToUse)
    : editor (editorToWatch)
    , minimumWidth (minimumWidthToUse)
    , minimumHeight (minimumHeightToUse)
{
    editor.addComponentListener (this);
}

MinimumSizeAtAttach::~MinimumSizeAtAttach()
{
    editor.removeComponentListener (this);
}

bool MinimumSizeAtAttach::isHoldingMinimum() const noexcept
{
    return holding && editor.getWidth() == minimumWidth && editor.getHeight() == minimumHeight;
}

void MinimumSizeAtAttach::componentParentHierarchyChanged (juce::Component&)
{
    // The format wrapper puts the editor on the host's window once per window it opens.
    if (attached || editor.getPeer() == nullptr)
        return;

    attached = true;
    keptWidth = editor.getWidth();
    keptHeight = editor.getHeight();

    if (keptWidth == minimumWidth && keptHeight == minimumHeight)
        return;

    holding = true;
    editor.setSize (minimumWidth, minimumHeight);
    startTimer (shownCheckMs);
}

void MinimumSizeAtAttach::timerCallback()
{
    if (! NativeWindow::isOnScreen (editor))
        return;

    if (++ticksOnScreen < ticksAtMinimumOnScreen)
        return;

    stopTimer();

    if (isHoldingMinimum())
        editor.setSize (keptWidth, keptHeight);

    holding = false;
}
