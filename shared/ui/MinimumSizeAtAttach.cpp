#include "shared/ui/MinimumSizeAtAttach.h"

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
    const auto keptWidth = editor.getWidth(), keptHeight = editor.getHeight();

    if (keptWidth == minimumWidth && keptHeight == minimumHeight)
        return;

    holding = true;
    editor.setSize (minimumWidth, minimumHeight);

    juce::MessageManager::callAsync (
        [safeEditor = juce::Component::SafePointer<juce::Component> (&editor), this, keptWidth, keptHeight]
        {
            // This object lives as long as the editor it belongs to.
            if (safeEditor == nullptr)
                return;

            if (isHoldingMinimum())
                safeEditor->setSize (keptWidth, keptHeight);

            holding = false;
        });
}
