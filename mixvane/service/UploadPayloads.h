#pragma once

#include "mixvane/service/UploadObject.h"
#include "mixvane/service/UploadRequest.h"
#include "shared/readers/JsonValue.h"

#include <juce_core/juce_core.h>

/** What the uploader sends: the two stored objects with their keys, the identifier of a track to create,
    the payloads of its cloud calls and the extra header lines of a presigned PUT.
*/
namespace UploadPayloads
{
    /** The bounce under a fresh key in "audio_files". */
    UploadObject audioObject (const juce::File& bounce);

    /** The stems archive under a fresh key in "stems"; its file is known once it is built. */
    UploadObject stemsObject();

    /** "<folder>/<UUID>.<extension>", the UUID upper-case with its dashes. */
    juce::String objectKey (const juce::String& folder, const juce::String& extension);

    /** The identifier of a track to create: 20 characters of A-Z, a-z, 0-9. */
    juce::String newTrackIdentifier();

    juce::var presign (const UploadObject& object, const TrackTarget& target, const juce::String& trackId);

    /** Creates the track when the request names none, or adds a version to it. */
    juce::var finalize (const UploadRequest& request, const juce::String& trackId, const juce::String& audioKey);

    juce::var attach (const TrackTarget& target, const juce::String& trackId, const juce::String& audioKey,
                      const UploadObject& stemsObject);

    juce::var discard (const juce::String& objectKey);

    /** One "Name: value\r\n" line per header the presign answer requires, in its order; a header whose
        name or value holds a line break is left out.
    */
    juce::String requiredHeaderLines (const JsonValue& requiredHeaders);
} // namespace UploadPayloads
