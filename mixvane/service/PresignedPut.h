#pragma once

#include "mixvane/service/PutResult.h"
#include "platform/HttpExchange.h"

#include <functional>

/** Stores one local file at a presigned storage address with a single PUT, streamed from disk in
    1 MiB blocks. Blocks the calling (network pool) thread until the storage answers, the transfer
    fails or the progress function asks to stop. */
class PresignedPut
{
public:
    /** Told the fraction of the file sent so far (exactly 1 at the end); returns false to stop. */
    using Progress = std::function<bool (double)>;

    struct Settings
    {
        HttpExchange::Timeouts timeouts;
        HttpExchange exchange; // the system's; a test's trusts its own storage's certificate
    };

    /** requiredHeaders: one "Name: value" a line, as the presign answer gave them. */
    static PutResult put (const juce::String& uploadUrl, const juce::String& requiredHeaders, const juce::File& file,
                          const Progress& progress, const Settings& settings = {});

    /** The header lines sent: the required ones without any Content-Length, then the real one. */
    static juce::StringArray buildHeaderLines (const juce::String& requiredHeaders, juce::int64 contentLength);

    static constexpr int blockBytes = 1 << 20;
};

/** The sentence for a failed transfer, from the network error code the HTTP layer reported. */
juce::String uploadErrorText (int code);
