/*
 * Builds what the uploader sends: UploadObjects for the bounce and the stems archive under fresh
 * random keys, random identifiers for tracks to create, JSON bodies for the presign, finalize,
 * attach and discard calls, and header lines taken from a presign answer. Nothing is kept between
 * calls apart from a per-thread random generator; the object keys made here are the ones the later
 * payloads carry.
 */
#include "mixvane/service/UploadPayloads.h"

#include "mixvane/service/AnswerMembers.h"
#include "mixvane/service/JsonObject.h"

namespace UploadPayloads
{
    UploadObject audioObject (const juce::File& bounce)
    {
        UploadObject object;
        // E.g. "audio_files/" + an upper-case dashed UUID + ".wav"; each call makes a new key.
        object.objectKey = objectKey ("audio_files", "wav");
        object.contentType = "audio/wav";
        object.localFile = bounce;
        return object;
    }

    UploadObject stemsObject()
    {
        UploadObject object;
        // localFile is left unset; presign and attach read fileSize from whatever file has been
        // assigned by the time they run.
        object.objectKey = objectKey ("stems", "zip");
        object.contentType = "application/zip";
        return object;
    }

    juce::String objectKey (const juce::String& folder, const juce::String& extension)
    {
        return folder + "/" + juce::Uuid().toDashedString().toUpperCase() + "." + extension;
    }

    juce::String newTrackIdentifier()
    {
        static constexpr const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";

        // thread_local gives each calling thread its own generator, seeded once on its first use
        // there, so no generator is shared between threads.
        thread_local juce::Random random = []
        {
            juce::Random seeded;
            seeded.setSeedRandomly();
            return seeded;
        }();

        juce::String identifier;

        for (int i = 0; i < 20; ++i)
            identifier += juce::String::charToString ((juce::juce_wchar) alphabet[random.nextInt (62)]);

        return identifier;
    }

    juce::var presign (const UploadObject& object, const TrackTarget& target, const juce::String& trackId)
    {
        // fileSize is read from disk at this moment; reissue tells the service this object had an
        // address before, as after a failed PUT.
        return makeJsonObject ({ { "path", object.objectKey },
                                 { "contentType", object.contentType },
                                 { "fileSize", object.localFile.getSize() },
                                 { "artistID", target.artistId },
                                 { "projectID", target.projectId },
                                 { "trackID", trackId },
                                 { "reissue", object.presigned } });
    }

    juce::var finalize (const UploadRequest& request, const juce::String& trackId, const juce::String& audioKey)
    {
        // The request's own target decides: no trackId means createTrack with the request's
        // newTrackTitle, otherwise addVersion with the target's title.
        const auto createsTrack = request.target.trackId.isEmpty();

        return makeJsonObject ({ { "kind", createsTrack ? "createTrack" : "addVersion" },
                                 { "artistID", request.target.artistId },
                                 { "projectID", request.target.projectId },
                                 { "trackID", trackId },
                                 { "trackTitle", createsTrack ? request.newTrackTitle : request.target.trackTitle },
                                 { "orderIndex", request.orderIndex },
                                 { "audioObjectKey", audioKey },
                                 { "notes", request.notes },
                                 { "auto", request.automatic } });
    }

    juce::var attach (const TrackTarget& target, const juce::String& trackId, const juce::String& audioKey,
                      const UploadObject& stemsObject)
    {
        return makeJsonObject ({ { "artistID", target.artistId },
                                 { "projectID", target.projectId },
                                 { "trackID", trackId },
                                 { "audioObjectKey", audioKey },
                                 { "stemObjectKey", stemsObject.objectKey },
                                 { "fileSize", stemsObject.localFile.getSize() } });
    }

    juce::var discard (const juce::String& objectKey)
    {
        return makeJsonObject ({ { "path", objectKey } });
    }

    juce::String requiredHeaderLines (const JsonValue& requiredHeaders)
    {
        juce::String lines;

        // isObject is tested on each pass, so an array or any other non-object answer yields no
        // lines at all.
        for (int index = 0; index < requiredHeaders.size() && requiredHeaders.isObject(); ++index)
        {
            const auto name = requiredHeaders.getMemberName (index);
            const auto value = AnswerMembers::text (requiredHeaders, name.toStdString());

            // A line break would smuggle in a header of its own.
            if (name.isEmpty() || name.containsAnyOf ("\r\n") || value.containsAnyOf ("\r\n"))
                continue;

            // Each line ends with CRLF, so the text can be split into header lines as it stands.
            lines << name << ": " << value << "\r\n";
        }

        return lines;
    }
} // namespace UploadPayloads
