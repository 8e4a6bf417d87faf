#include "mixvane/service/VelmoraApi.h"

#include "mixvane/service/HttpExchange.h"
#include "platform/WebpImageFormat.h"

namespace VelmoraApi
{
    namespace
    {
        // Single-line JSON, as every payload is sent.
        juce::String toSingleLineJson (const juce::var& value)
        {
            return juce::JSON::toString (value, true, 15);
        }
    } // namespace

    Result post (const ServiceSettings& settings, const juce::String& address, const juce::String& body, const juce::String& headers)
    {
        if (! settings.isPermittedAddress (address))
            return { {}, insecureAddressSentence, 0 };

        HttpExchange::Request request;
        request.method = "POST";
        request.address = address;
        request.headers = headers;
        request.body = juce::MemoryBlock (body.toRawUTF8(), body.getNumBytesAsUTF8());
        request.timeoutMilliseconds = settings.connectionTimeoutMilliseconds;
        request.certificateAuthorityFile = settings.certificateAuthorityFile;

        const auto answer = HttpExchange::perform (request);

        if (! answer.received)
            return { {}, cantReachSentence, 0 };

        const auto parsed = juce::JSON::parse (answer.body.toString());

        if (answer.status >= 200 && answer.status <= 299)
            return { parsed, {}, answer.status };

        return { parsed, errorSentence (parsed, answer.status), answer.status };
    }

    Result callFunction (const ServiceSettings& settings, const juce::String& name, const juce::var& payload, const juce::String& idToken)
    {
        juce::String headers ("Content-Type: application/json");

        if (idToken.isNotEmpty())
            headers << "\r\nAuthorization: Bearer " << idToken;

        auto* envelope = new juce::DynamicObject();
        const auto noArguments = payload.isVoid() || payload.isUndefined();
        envelope->setProperty ("data", noArguments ? juce::var (new juce::DynamicObject()) : payload);

        auto result = post (settings, settings.functionsBaseUrl + name, toSingleLineJson (juce::var (envelope)), headers);

        if (result.succeeded())
            result.data = result.data.getProperty ("result", {});

        return result;
    }

    Result signInWithCustomToken (const ServiceSettings& settings, const juce::String& customToken)
    {
        auto* body = new juce::DynamicObject();
        body->setProperty ("token", customToken);
        body->setProperty ("returnSecureToken", true);

        return post (settings, settings.identitySignInUrl, toSingleLineJson (juce::var (body)),
                     "Content-Type: application/json\r\n" + settings.apiKeyHeader);
    }

    Result refreshIdToken (const ServiceSettings& settings, const juce::String& refreshToken)
    {
        return post (settings, settings.tokenRefreshUrl,
                     "grant_type=refresh_token&refresh_token=" + juce::URL::addEscapeChars (refreshToken, true),
                     "Content-Type: application/x-www-form-urlencoded\r\n" + settings.apiKeyHeader);
    }

    juce::Image fetchImage (const ServiceSettings& settings, const juce::String& address)
    {
        if (! settings.isPermittedAddress (address))
            return {};

        HttpExchange::Request request;
        request.address = address;
        request.timeoutMilliseconds = settings.connectionTimeoutMilliseconds;
        request.maxAnswerBytes = maxPictureBytes;
        request.certificateAuthorityFile = settings.certificateAuthorityFile;

        const auto answer = HttpExchange::perform (request);

        if (! answer.received)
            return {};

        return decodePicture (answer.body);
    }

    juce::Image decodePicture (const juce::MemoryBlock& file)
    {
        if (file.getSize() <= 4)
            return {};

        auto picture = juce::ImageFileFormat::loadFrom (file.getData(), file.getSize());

        if (! picture.isValid())
            picture = WebpImageFormat::decode (file.getData(), file.getSize());

        if (! picture.isValid())
            return {};

        const auto size = shrunkPictureSize (picture.getWidth(), picture.getHeight());

        if (size.getWidth() == picture.getWidth() && size.getHeight() == picture.getHeight())
            return picture;

        return picture.rescaled (size.getWidth(), size.getHeight(), juce::Graphics::highResamplingQuality);
    }

    juce::String errorSentence (const juce::var& answer, int status)
    {
        const auto message = answer.getProperty ("error", {}).getProperty ("message", {}).toString();

        if (message.isNotEmpty())
            return message;

        return "Velmora returned an error (" + juce::String (status) + ").";
    }

    juce::Rectangle<int> shrunkPictureSize (int width, int height)
    {
        const auto larger = juce::jmax (width, height);

        if (larger <= maxPictureSide)
            return { width, height };

        const auto shrink = [larger] (int side)
        { return juce::jmax (1, juce::roundToInt ((double) side * maxPictureSide / larger)); };

        return { shrink (width), shrink (height) };
    }

    void nameNetworkThread()
    {
        juce::Thread::setCurrentThreadName (networkThreadName);
    }
} // namespace VelmoraApi
