/*
 * Adds the plugin member when the metadata is a JSON object and writes it as master.json in the
 * take folder.
 */
#include "mixvane/core/MasterJson.h"

#include "shared/capture/CaptureMetadata.h"

bool writeMasterJson (const CaptureEngine::Result& result, const juce::File& takeFolder)
{
    auto metadata = result.toJson();

    if (auto* object = metadata.getDynamicObject())
        object->setProperty ("plugin", "Velmora Mixvane");

    return writeCaptureMetadata (metadata, takeFolder.getChildFile ("master.json"));
}
