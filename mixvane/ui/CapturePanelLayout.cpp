/*
 * Computes fixed rectangles for the capture panel from its size, centring a column of at most 460
 * pixels; in a short panel the arm button shrinks, and while recording the title, hint and meter
 * sit beside a dot.
 */
#include "mixvane/ui/CapturePanelLayout.h"

#include "shared/ui/TextStyle.h"

#include <cmath>

CapturePanelLayout CapturePanelLayout::forSize (int width, int height, bool recording)
{
    CapturePanelLayout layout;
    const auto column = juce::jmin (width, 460);
    const auto left = (width - column) / 2;

    // In the smallest window the stack is taller than the panel: the arm button gives up the difference,
    // so the switch below stays whole.
    const auto shrink = juce::jlimit (0, 148 - 96, 240 - height);
    // With height 200, shrink is 40: the arm button is 108 square and top is -40, so the button
    // starts at 0.
    const auto armSize = 148 - shrink;
    const auto top = (height - (240 - shrink)) / 2 - shrink;
    const auto switchLeft = left + (column - 284) / 2;

    layout.armButton = { left + (column - armSize) / 2, top + shrink, armSize, armSize };
    layout.autoSendLabel = { switchLeft, top + 214, 230, 26 };
    layout.autoSendSwitch = { switchLeft + 238, top + 214, 46, 26 };

    if (recording)
    {
        // Measured with the widest digits, so any recording time fits.
        const auto textWidth =
            (int) std::ceil (fontForStyle (TextStyle::heading).getStringWidthFloat ("Recording  88:88.8"));
        // Adds room for the 8-pixel dot and its gap, capped at the column.
        const auto stackWidth = juce::jmin (textWidth + 18, column);
        const auto x0 = left + (column - stackWidth) / 2;
        // The text starts 16 pixels right of the dot, so its width loses 16.
        const auto inner = juce::jmax (0, stackWidth - 16);

        layout.recordingDot = juce::Rectangle<float> ((float) x0, (float) top + 154.0f, 8.0f, 8.0f);
        layout.title = { x0 + 16, top + 148, inner, 20 };
        layout.hint = { x0 + 16, top + 170, inner, 34 };
        layout.meter = { x0 + 16, top + 190, inner, 12 };
    }
    else
    {
        layout.title = { left, top + 148, column, 20 };
        layout.hint = { left, top + 170, column, 34 };
        layout.meter = { left + (column - 240) / 2, top + 191, 240, 12 };
    }

    return layout;
}
