/*
 * Tracks the hovered item; the cursor switches and the list repaints only when the item actually
 * changes.
 */
#include "mixvane/ui/HoveredItem.h"

HoveredItem::HoveredItem (juce::Component& listToUse)
    : list (listToUse)
{
}

void HoveredItem::set (int newItem)
{
    if (newItem == item)
        return;

    item = newItem;
    list.setMouseCursor (item >= 0 ? juce::MouseCursor::PointingHandCursor : juce::MouseCursor::NormalCursor);
    list.repaint();
}
