#pragma once

#include "mixvane/service/ServiceSettings.h"
#include "platform/HttpExchange.h"
#include "shared/readers/JsonValue.h"

#include <juce_graphics/juce_graphics.h>

/** Every HTTPS exchange with the Velmora service: cloud functions, the identity service's sign-in and
    token refresh, and picture downloads.

    The functions block their thread for up to the connection time-out, so they run only inside jobs on
    the network pool, never on the message or audio thread; a job asked to stop ends its exchange at once.
    They keep no state and may run on several threads at once. Each takes the exchange to send through,
    which only a test replaces (to trust its own service's certificate).
*/
namespace VelmoraApi
{
    /** The outcome of every call. */
    struct Result
    {
        JsonValue data;              // the answer read (a cloud function's "result"); missing without a JSON answer
        juce::String error;          // empty on success, otherwise a sentence for the user
        int status = 0;              // the HTTP status; 0 when no answer came
        juce::int64 serviceTime = 0; // the answer's Date, ms since the Unix epoch: the service's clock; 0 unknown

        bool succeeded() const noexcept { return error.isEmpty(); }
    };

    /** The sentence of every call that got no answer. */
    inline constexpr const char* cantReachSentence = "Can't reach Velmora. Check your internet connection.";

    /** The sentence of an answer that lacks a member the product needs. */
    inline constexpr const char* unexpectedAnswerSentence = "Unexpected answer from Velmora. Try again.";

    /** The sentence for an address this build refuses to talk to. */
    inline constexpr const char* insecureAddressSentence = "Velmora's address is not a secure https:// address.";

    /** The name the network pool's threads carry while they work for the service. */
    inline constexpr const char* networkThreadName = "Velmora network";

    /** The sentence of a call whose answer is longer than maxAnswerBytes. */
    inline constexpr const char* answerTooLargeSentence = "Velmora's answer was too large to read.";

    /** Answers of the service longer than this are abandoned unread. */
    inline constexpr juce::int64 maxAnswerBytes = 8 * 1024 * 1024;

    /** Pictures whose file is larger than this are refused unread. */
    inline constexpr juce::int64 maxPictureBytes = 16 * 1024 * 1024;

    /** Pictures are shrunk until their larger side is at most this many pixels. */
    inline constexpr int maxPictureSide = 512;

    /** The one POST exchange under the calls below. */
    Result post (const ServiceSettings& settings, const juce::String& address, const juce::String& body,
                 const juce::String& headers, const HttpExchange& exchange = {});

    /** A cloud function with {"data": payload}; an empty id token sends no Authorization line. */
    Result callFunction (const ServiceSettings& settings, const juce::String& name, const juce::var& payload,
                         const juce::String& idToken, const HttpExchange& exchange = {});

    /** The identity service's custom-token sign-in; data is the whole answer. */
    Result signInWithCustomToken (const ServiceSettings& settings, const juce::String& customToken,
                                  const HttpExchange& exchange = {});

    /** The secure-token service's refresh; data is the whole answer. */
    Result refreshIdToken (const ServiceSettings& settings, const juce::String& refreshToken,
                           const HttpExchange& exchange = {});

    /** A picture, at most largestSide (up to maxPictureSide) on its larger side; an invalid image on any
        failure.
    */
    juce::Image fetchImage (const ServiceSettings& settings, const juce::String& address,
                            const HttpExchange& exchange = {}, int largestSide = maxPictureSide);

    /** A downloaded picture file decoded (PNG, JPEG or WebP, at most PictureDecoder::maxSide on either side)
        and shrunk to at most largestSide; invalid when it is none of them or damaged, or once shouldStop
        says yes (it is asked between the steps of the decode).
    */
    juce::Image decodePicture (const juce::MemoryBlock& file, const std::function<bool()>& shouldStop = {},
                               int largestSide = maxPictureSide);

    /** The answer's "error"."message", or the generic sentence with the status when it has none. */
    juce::String errorSentence (const JsonValue& answer, int status);

    /** An HTTP Date header ("Sun, 06 Nov 1994 08:49:37 GMT") in ms since the Unix epoch; 0 when it is none. */
    juce::int64 parseHttpDate (const juce::String& date);

    /** The size a picture is shown at: its larger side brought down to largestSide. */
    juce::Rectangle<int> shrunkPictureSize (int width, int height, int largestSide = maxPictureSide);

    /** True once the pool job (or thread) running the caller has been asked to stop. */
    bool currentJobShouldStop();

    /** Names the calling pool thread for debuggers and profilers (JUCE 7's pool cannot name them). */
    void nameNetworkThread();
} // namespace VelmoraApi
