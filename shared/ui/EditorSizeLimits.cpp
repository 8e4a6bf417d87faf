/*
 * Clamps an editor's size to a fixed range and, from the editor's resize, gives the area to lay
 * its page out in while posting at most one request per refused size for the clamped one;
 * lastRefusedBounds holds the size last refused.
 */
#include "shared/ui/EditorSizeLimits.h"

EditorSizeLimits::EditorSizeLimits (int minimumWidthToUse, int minimumHeightToUse, int maximumWidthToUse,
                                    int maximumHeightToUse)
    : minimumWidth (minimumWidthToUse)
    , minimumHeight (minimumHeightToUse)
    , maximumWidth (maximumWidthToUse)
    , maximumHeight (maximumHeightToUse)
{
}

juce::Rectangle<int> EditorSizeLimits::nearestAllowed (juce::Rectangle<int> bounds) const
{
    // Only the size is clamped and the position is kept: with widths 400 to 800, a width of 900
    // becomes 800.
    return bounds.withSize (juce::jlimit (minimumWidth, maximumWidth, bounds.getWidth()),
                            juce::jlimit (minimumHeight, maximumHeight, bounds.getHeight()));
}

juce::Rectangle<int> EditorSizeLimits::getLayoutBounds (juce::Component& editor)
{
    const auto given = editor.getLocalBounds();

    if (given.isEmpty())
        return given;

    const auto allowed = nearestAllowed (given);

    // A host that sets the same refused size again gets no second request, so the two never loop.
    if (allowed != given && given != lastRefusedBounds)
    {
        lastRefusedBounds = given;

        juce::MessageManager::callAsync (
            [editor = juce::Component::SafePointer<juce::Component> (&editor), this]
            {
                // The SafePointer lets the posted call skip an editor deleted since.
                if (editor == nullptr)
                    return;

                // The size is read again here, since it may have changed after the message was
                // posted.
                const auto size = nearestAllowed (editor->getLocalBounds());
                editor->setSize (size.getWidth(), size.getHeight());
            });
    }

    // Only a larger window moves the page: in a smaller one its top left stays in view.
    return allowed.withPosition (juce::jmax (0, (given.getWidth() - allowed.getWidth()) / 2),
                                 juce::jmax (0, (given.getHeight() - allowed.getHeight()) / 2));
}
