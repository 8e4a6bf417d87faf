#pragma once

#include "mixvane/service/TrackTarget.h"

#include <juce_core/juce_core.h>

#include <optional>

/** What a Velmora Mixvane instance keeps in the host's project: the linked track, the editor's size
    and the sending flags, as JUCE's XML state blob of a "VelmoraMixvane" tree.
*/
struct PluginState
{
    TrackTarget target;
    int editorWidth = 760;
    int editorHeight = 600;
    bool autoSend = false;
    bool forApproval = false;

    /** The cloud project the state was saved against; a state from another one must not link its track. */
    juce::String server { serverWhenMissing };

    /** The blob for the host: the twelve properties, in their fixed order. */
    void writeTo (juce::MemoryBlock& destination) const;

    /** The state in a blob, or nothing when the blob is corrupt, foreign or empty. Properties are read
        by name; a missing one keeps its default.
    */
    static std::optional<PluginState> readFrom (const void* data, int sizeInBytes);

    static constexpr const char* serverWhenMissing = "velmora-debug";
};
