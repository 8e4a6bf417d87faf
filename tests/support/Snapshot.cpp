/*
 * Paints the component into an image at the given scale and returns it; a PNG is written only when
 * the snapshots folder variable is set.
 */
#include "tests/support/Snapshot.h"

#include <gtest/gtest.h>

juce::Image Snapshot::save (juce::Component& component, const juce::String& name, float scale)
{
    const auto image = component.createComponentSnapshot (component.getLocalBounds(), true, scale);
    const auto folder = juce::SystemStats::getEnvironmentVariable ("VELMORA_SNAPSHOTS_DIR", {});

    if (folder.isNotEmpty())
    {
        const auto file = juce::File (folder).getChildFile (name + ".png");
        file.getParentDirectory().createDirectory();
        // The file is deleted first because FileOutputStream appends to a file that already
        // exists.
        file.deleteFile();

        juce::FileOutputStream stream (file);
        juce::PNGImageFormat png;

        if (! stream.openedOk() || ! png.writeImageToStream (image, stream))
            ADD_FAILURE() << "cannot write " << file.getFullPathName();
    }

    return image;
}
