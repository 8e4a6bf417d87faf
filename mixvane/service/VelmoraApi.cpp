/*
 * Sends POST and GET exchanges to the service through a caller-given HttpExchange and turns each
 * answer into a Result or an image. post refuses unpermitted addresses, sends the body from memory
 * and parses JSON answers. Cloud functions, custom-token sign-in and token refresh build their
 * bodies and headers and go through post. Every read and decode checks currentJobShouldStop, so a
 * stopping pool job ends its exchange and discards half-read results.
 */
#include "mixvane/service/VelmoraApi.h"

#include "platform/PictureDecoder.h"
#include "shared/readers/JsonReader.h"

namespace VelmoraApi
{
    namespace
    {
        // Single-line JSON, as every payload is sent.
        juce::String toSingleLineJson (const juce::var& value)
        {
            // The true flag writes everything on one line, and numbers keep up to 15 decimal
            // places.
            return juce::JSON::toString (value, true, 15);
        }

        /** A request's bytes, sent from memory until the job running the exchange is asked to stop. */
        class RequestBody final : public HttpExchange::Body
        {
        public:
            // Copies the UTF-8 bytes without the terminating zero, so the size matches the
            // Content-Length that post sends.
            explicit RequestBody (const juce::String& text)
                : bytes (text.toRawUTF8(), text.getNumBytesAsUTF8())
            {
            }

            juce::int64 getSize() const { return (juce::int64) bytes.getSize(); }

            int read (char* destination, int maxBytes) override
            {
                // This clamps to what is left; with 10 bytes, position 8 and maxBytes 4, count is
                // 2, and once drained every read returns 0.
                const auto count = (int) juce::jmin ((size_t) maxBytes, bytes.getSize() - position);
                std::memcpy (destination, static_cast<const char*> (bytes.getData()) + position, (size_t) count);
                position += (size_t) count;
                return count;
            }

            // Returning false makes the exchange stop sending, so a stopping job does not finish a
            // large body.
            bool keepGoing (juce::int64) override { return ! currentJobShouldStop(); }

        private:
            const juce::MemoryBlock bytes;
            size_t position = 0;
        };

        HttpExchange::Request makeRequest (const ServiceSettings& settings, const juce::String& method,
                                           const juce::String& address)
        {
            HttpExchange::Request request;
            request.method = method;
            request.url = address;
            // The one connection time-out fills all three time-out slots of the request.
            request.timeouts = { settings.connectionTimeoutMilliseconds, settings.connectionTimeoutMilliseconds,
                                 settings.connectionTimeoutMilliseconds };
            return request;
        }
    } // namespace

    Result post (const ServiceSettings& settings, const juce::String& address, const juce::String& body,
                 const juce::String& headers, const HttpExchange& exchange)
    {
        // The address is checked before anything is sent; a refused one reports status 0 like an
        // unreachable service.
        if (! settings.isPermittedAddress (address))
            return { {}, insecureAddressSentence, 0 };

        RequestBody requestBody (body);
        auto request = makeRequest (settings, "POST", address);
        // The caller passes headers as CRLF-separated lines; blank lines from a trailing separator
        // are dropped before Content-Length is added.
        request.headerLines = juce::StringArray::fromLines (headers);
        request.headerLines.removeEmptyStrings();
        request.headerLines.add ("Content-Length: " + juce::String (requestBody.getSize()));
        request.contentLength = requestBody.getSize();
        request.maxAnswerBytes = maxAnswerBytes;

        const auto answer = exchange.send (request, requestBody);

        // An oversized answer keeps its HTTP status, unlike the other non-answers below, which
        // report 0.
        if (answer.outcome == HttpExchange::Outcome::answerTooLarge)
            return { {}, answerTooLargeSentence, answer.status };

        if (answer.outcome != HttpExchange::Outcome::answered)
            return { {}, cantReachSentence, 0 };

        // A job asked to stop ends its reading too: a long answer takes tens of milliseconds to read.
        const auto parsed = JsonReader::read (answer.answer, currentJobShouldStop);

        // A parse cut short by a stop request could yield a partial tree, so the whole result is
        // thrown away as no answer.
        if (currentJobShouldStop())
            return { {}, cantReachSentence, 0 };

        const auto serviceTime = parseHttpDate (answer.date);

        if (answer.status >= 200 && answer.status <= 299)
            return { parsed, {}, answer.status, serviceTime };

        // On a non-2xx status the parsed answer is still returned in data alongside the error
        // sentence.
        return { parsed, errorSentence (parsed, answer.status), answer.status, serviceTime };
    }

    Result callFunction (const ServiceSettings& settings, const juce::String& name, const juce::var& payload,
                         const juce::String& idToken, const HttpExchange& exchange)
    {
        juce::String headers ("Content-Type: application/json");

        if (idToken.isNotEmpty())
            headers << "\r\nAuthorization: Bearer " << idToken;

        // Wrapping the object in a var hands ownership to that var, so the raw pointer is not
        // deleted here.
        auto* envelope = new juce::DynamicObject();
        // A void or undefined payload is sent as an empty object, so "data" is always present in
        // the envelope.
        const auto noArguments = payload.isVoid() || payload.isUndefined();
        envelope->setProperty ("data", noArguments ? juce::var (new juce::DynamicObject()) : payload);

        auto result = post (settings, settings.functionsBaseUrl + name, toSingleLineJson (juce::var (envelope)),
                            headers, exchange);

        // Only a success is unwrapped to "result"; a failure keeps the whole answer, from which
        // errorSentence already read "error".
        if (result.succeeded())
            result.data = result.data["result"];

        return result;
    }

    Result signInWithCustomToken (const ServiceSettings& settings, const juce::String& customToken,
                                  const HttpExchange& exchange)
    {
        auto* body = new juce::DynamicObject();
        body->setProperty ("token", customToken);
        body->setProperty ("returnSecureToken", true);

        return post (settings, settings.identitySignInUrl, toSingleLineJson (juce::var (body)),
                     "Content-Type: application/json\r\n" + settings.apiKeyHeader, exchange);
    }

    Result refreshIdToken (const ServiceSettings& settings, const juce::String& refreshToken,
                           const HttpExchange& exchange)
    {
        // This body is form-encoded rather than JSON, so the refresh token is URL-escaped.
        return post (settings, settings.tokenRefreshUrl,
                     "grant_type=refresh_token&refresh_token=" + juce::URL::addEscapeChars (refreshToken, true),
                     "Content-Type: application/x-www-form-urlencoded\r\n" + settings.apiKeyHeader, exchange);
    }

    juce::Image fetchImage (const ServiceSettings& settings, const juce::String& address, const HttpExchange& exchange,
                            int largestSide)
    {
        if (! settings.isPermittedAddress (address))
            return {};

        // A GET still needs a Body, so an empty one is passed and send reads nothing from it.
        RequestBody noBody ({});
        auto request = makeRequest (settings, "GET", address);
        request.maxAnswerBytes = maxPictureBytes;

        const auto answer = exchange.send (request, noBody);

        if (answer.outcome != HttpExchange::Outcome::answered)
            return {};

        return decodePicture (answer.answer, currentJobShouldStop, largestSide);
    }

    juce::Image decodePicture (const juce::MemoryBlock& file, const std::function<bool()>& shouldStop, int largestSide)
    {
        // This clamps the side: 0 becomes 1 and 1000 becomes maxPictureSide.
        largestSide = juce::jlimit (1, maxPictureSide, largestSide);

        // A file of 4 bytes or fewer is rejected before it reaches the decoder.
        if (file.getSize() <= 4)
            return {};

        const auto picture = PictureDecoder::decode (file.getData(), file.getSize(), shouldStop, largestSide);

        // The stop is checked after decoding, so a decode that was cut short never comes back as a
        // picture.
        if (shouldStop != nullptr && shouldStop())
            return {};

        return picture;
    }

    juce::String errorSentence (const JsonValue& answer, int status)
    {
        // Uses the service's own message when the answer has one at "error"."message".
        const auto message = answer["error"]["message"].textOr();

        if (message.isNotEmpty())
            return message;

        return "Velmora returned an error (" + juce::String (status) + ").";
    }

    juce::int64 parseHttpDate (const juce::String& date)
    {
        // The one form HTTP/1.1 servers send: day-name, DD Mon YYYY HH:MM:SS GMT.
        const auto fields =
            juce::StringArray::fromTokens (date.fromFirstOccurrenceOf (",", false, false).trim(), " :", {});
        // indexOf gives months 0 to 11, which juce::Time takes as they are; an unknown name gives
        // -1.
        const auto month =
            juce::StringArray { "Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" }
                .indexOf (fields[1]);

        // For "Sun, 06 Nov 1994 08:49:37 GMT", the text after the comma splits on spaces and
        // colons into 06, Nov, 1994, 08, 49, 37, GMT: exactly 7 fields.
        if (fields.size() != 7 || month < 0 || fields[6] != "GMT" || ! fields[0].containsOnly ("0123456789") ||
            ! fields[2].containsOnly ("0123456789"))
            return 0;

        const auto number = [&fields] (int index, int lowest, int highest)
        {
            const auto value = fields[index].getIntValue();
            // Returns -1 for non-digit or out-of-range fields; seconds may reach 60 to allow a
            // leap second.
            return fields[index].containsOnly ("0123456789") && value >= lowest && value <= highest ? value : -1;
        };

        const auto day = number (0, 1, 31), year = number (2, 1970, 9999);
        const auto hours = number (3, 0, 23), minutes = number (4, 0, 59), seconds = number (5, 0, 60);

        if (day < 0 || year < 0 || hours < 0 || minutes < 0 || seconds < 0)
            return 0;

        // The false flag reads the fields as UTC rather than local time, matching the GMT the
        // header states.
        return juce::Time (year, month, day, hours, minutes, seconds, 0, false).toMilliseconds();
    }

    juce::Rectangle<int> shrunkPictureSize (int width, int height, int largestSide)
    {
        return PictureDecoder::shownSize (width, height, largestSide);
    }

    bool currentJobShouldStop()
    {
        // Inside a pool job the job's own exit request counts; otherwise the plain thread's exit
        // flag is used.
        if (auto* job = juce::ThreadPoolJob::getCurrentThreadPoolJob())
            return job->shouldExit();

        return juce::Thread::currentThreadShouldExit();
    }

    void nameNetworkThread()
    {
        juce::Thread::setCurrentThreadName (networkThreadName);
    }
} // namespace VelmoraApi
