#include "mixvane/ui/ViewportLayout.h"

namespace
{
    // The lists' scroll bars are this thin.
    constexpr int scrollBarAllowance = 6;

    int usableWidth (juce::Viewport& viewport)
    {
        return viewport.getWidth() - (viewport.getVerticalScrollBar().isVisible() ? scrollBarAllowance : 0);
    }
} // namespace

void fitViewportContent (juce::Viewport& viewport, std::function<void (int width)> layout)
{
    const auto width = usableWidth (viewport);
    layout (width);

    // A second pass settles it: the scroll bar cannot flip back for the narrower width's taller content.
    if (const auto settledWidth = usableWidth (viewport); settledWidth != width)
        layout (settledWidth);
}
