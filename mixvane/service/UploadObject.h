#pragma once

#include <juce_core/juce_core.h>

/** One file that the uploader stores through a presigned address: the bounce or the stems archive. */
struct UploadObject
{
    juce::String objectKey; // the storage key, also the "path" of the presign and discard calls
    juce::String contentType;
    juce::File localFile;

    bool presigned = false; // stays set after a failed PUT, so the next presign asks for a reissue
    bool uploaded = false;
    bool discarded = false;

    juce::String uploadURL;       // cleared when a PUT to it fails
    juce::String requiredHeaders; // "Name: value\r\n" per header, as the presign answer asked
};
