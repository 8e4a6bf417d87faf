/*
 * Drives VelmoraApi against a local FakeVelmoraService. Each test scripts replies for a path,
 * makes calls through the API or through HttpExchange directly, then checks the Result fields
 * (status, error sentence, data, serviceTime) and the requests the fake recorded. Replies scripted
 * twice for one path are given out in order, as the repeated-call tests rely on. Parameterised
 * tables cover three things: how answer status and body map onto data and error, how broken
 * exchanges map onto status 0, and how decodePicture sizes pictures down or refuses them.
 */
#include "RefusedPictures.h"
#include "mixvane/service/VelmoraApi.h"
#include "platform/PictureDecoder.h"
#include "shared/readers/JsonReader.h"
#include "tests/service/ServiceTestSupport.h"
#include "tests/support/JsonValueText.h"

#include <webp/encode.h>

using namespace ServiceTest;

using Behaviour = FakeVelmoraService::Behaviour;

namespace
{
    // Fixture for the TEST_F cases; the parameterised suites derive from it to reuse the same
    // running service and settings.
    class VelmoraApiTest : public testing::Test
    {
    protected:
        FakeVelmoraService service;
        // Members are built in declaration order, so service is already running when settingsFor
        // reads its address.
        ServiceSettings settings = settingsFor (service);
    };

    // Payloads, which the product builds as JUCE values.
    juce::var parse (const juce::String& json)
    {
        // Test payloads are written as JSON text and turned into the juce::var shape that
        // callFunction takes as its payload.
        return juce::JSON::parse (json);
    }

    /** A request without a body, which never asks to stop. */
    class NoBody final : public HttpExchange::Body
    {
    public:
        // Reports zero bytes, so the exchange sends an empty request body.
        int read (char*, int) override { return 0; }
        // Always agrees to continue, so only the exchange's own limits (answer size, time-out) can
        // end a send.
        bool keepGoing (juce::int64) override { return true; }
    };
} // namespace

// With an empty payload and no token, the body is still a data envelope around an empty object,
// and no Authorization header is sent at all.
TEST_F (VelmoraApiTest, CallWithoutTokenSendsOnlyTheContentTypeAndAnEmptyPayload)
{
    service.script ("/functions/pluginUpdateInfo", jsonReply (200, R"({"result":{}})"));

    VelmoraApi::callFunction (settings, "pluginUpdateInfo", {}, {});

    const auto requests = service.getRequests ("/functions/pluginUpdateInfo");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].method, "POST");
    EXPECT_EQ (requests[0].getHeader ("Content-Type"), "application/json");
    EXPECT_FALSE (requests[0].hasHeader ("Authorization"));
    // Compared as raw text, so the exact spacing callFunction writes is part of this expectation.
    EXPECT_EQ (requests[0].getBodyText(), R"({"data": {}})");
}

// The payload is nested under data and the token goes out as a Bearer credential; token-bearing
// values are checked through sameToken rather than plain equality.
TEST_F (VelmoraApiTest, CallWithTokenAddsTheBearerLineAndWrapsThePayload)
{
    service.script ("/functions/pluginListTracks", jsonReply (200, R"({"result":[]})"));

    VelmoraApi::callFunction (settings, "pluginListTracks", parse (R"({"projectId":"p1","limit":20})"), "id-token-1");

    const auto requests = service.getRequests ("/functions/pluginListTracks");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].getHeader ("Content-Type"), "application/json");
    EXPECT_TRUE (sameToken (requests[0].getHeader ("Authorization"), "Bearer id-token-1"));
    // Both sides go through jsonText, so this compares the JSON content rather than the exact
    // bytes, unlike the empty-payload case.
    EXPECT_EQ (jsonText (requests[0].getBodyJson()), jsonText (parse (R"({"data":{"projectId":"p1","limit":20}})")));
}

// One row of the answer table: the reply the fake gives and what callFunction should put in
// Result.data and Result.error.
struct AnswerCase
{
    int status;
    const char* body;
    const char* expectedData; // JSON text of the result's data; "" for void
    // Empty when no error sentence is expected.
    const char* expectedError;
};

class CallFunctionAnswers : public VelmoraApiTest, public testing::WithParamInterface<AnswerCase>
{
};

// Each ResultTable row is read through a single pluginAccount call with a token.
TEST_P (CallFunctionAnswers, GiveTheDataAndTheSentence)
{
    const auto& answer = GetParam();
    service.script ("/functions/pluginAccount", jsonReply (answer.status, answer.body));

    const auto result = VelmoraApi::callFunction (settings, "pluginAccount", {}, "id");

    EXPECT_EQ (result.status, answer.status);
    EXPECT_EQ (result.error, answer.expectedError);

    // An empty expectedData means data must not exist at all, not merely be an empty value; the
    // streamed text shows what was found instead.
    if (juce::String (answer.expectedData).isEmpty())
        EXPECT_FALSE (result.data.exists()) << jsonValueText (result.data);
    else
        EXPECT_EQ (jsonValueText (result.data), jsonValueText (JsonReader::read (answer.expectedData)));
}

// A 2xx answer with a result key gives that result as data and no error. A 2xx answer without
// result, or one that isn't JSON, gives neither. A non-2xx answer gives the generic sentence with
// its status, unless its body has error.message, which becomes the error. A non-2xx JSON body is
// kept whole as data: the 500 row keeps {"error":"internal"} yet uses the generic sentence,
// because error there is a string, not an object with a message.
INSTANTIATE_TEST_SUITE_P (
    ResultTable, CallFunctionAnswers,
    testing::Values (AnswerCase { 200, R"({"result":{"a":1}})", R"({"a":1})", "" },
                     AnswerCase { 201, R"({"result":[1,2]})", "[1, 2]", "" },
                     AnswerCase { 200, R"({"other":1})", "", "" }, AnswerCase { 200, "<html>not json</html>", "", "" },
                     AnswerCase { 404, "", "", "Velmora returned an error (404)." },
                     AnswerCase { 400, R"({"error":{"message":"TOKEN_EXPIRED"}})",
                                  R"({"error":{"message":"TOKEN_EXPIRED"}})", "TOKEN_EXPIRED" },
                     AnswerCase { 500, R"({"error":"internal"})", R"({"error":"internal"})",
                                  "Velmora returned an error (500)." },
                     AnswerCase { 503, "Service Unavailable", "", "Velmora returned an error (503)." }));

// Test listings name the broken exchange, not the bytes of the value.
void PrintTo (Behaviour behaviour, std::ostream* stream)
{
    // googletest uses this overload to print a Behaviour; the suite's name generator passes it
    // through PrintToString, so these words become test names. answer and closeMidRequestBody
    // share one label because the suite below doesn't instantiate them.
    switch (behaviour)
    {
        case Behaviour::closeAtOnce:
            *stream << "ClosedAtOnce";
            break;
        case Behaviour::closeMidBody:
            *stream << "ClosedMidBody";
            break;
        case Behaviour::noAnswer:
            *stream << "NeverAnswered";
            break;
        case Behaviour::answer:
        case Behaviour::closeMidRequestBody:
            *stream << "Other";
            break;
    }
}

// Exchanges that end without any usable HTTP answer.
class CallFunctionWithoutAnswer : public VelmoraApiTest, public testing::WithParamInterface<Behaviour>
{
};

TEST_P (CallFunctionWithoutAnswer, GivesStatusZeroAndTheCantReachSentence)
{
    // A one-second connection time-out keeps the noAnswer case short.
    settings.connectionTimeoutMilliseconds = 1000;
    service.script ("/functions/pluginAccount", behaviourReply (GetParam()));

    const auto result = VelmoraApi::callFunction (settings, "pluginAccount", {}, "id");

    // Status 0 marks that no HTTP answer arrived, which keeps it apart from every real status.
    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.error, VelmoraApi::cantReachSentence);
    EXPECT_FALSE (result.data.exists());
}

// noAnswer holds the connection open: the call gives up after its one-second time-out.
INSTANTIATE_TEST_SUITE_P (BrokenExchanges, CallFunctionWithoutAnswer,
                          testing::Values (Behaviour::closeAtOnce, Behaviour::closeMidBody, Behaviour::noAnswer),
                          [] (const auto& testInfo) { return testing::PrintToString (testInfo.param); });

// The fake is started only to obtain an address and is destroyed at the end of the inner block, so
// nothing listens there when the call is made.
TEST (VelmoraApiUnreachable, ClosedPortGivesStatusZero)
{
    ServiceSettings settings;
    {
        FakeVelmoraService stopped;
        settings = settingsFor (stopped);
    }

    const auto result = VelmoraApi::callFunction (settings, "pluginAccount", {}, {});

    EXPECT_EQ (result.status, 0);
    EXPECT_EQ (result.error, VelmoraApi::cantReachSentence);
}

// A non-loopback setup must refuse plain-http addresses before sending anything; the empty request
// list proves that no request reached the fake.
TEST_F (VelmoraApiTest, PlainHttpIsRefusedWithoutARequestOutsideALoopbackBuild)
{
    // Every address here is https except the token one, so refreshIdToken is refused by its
    // configured address, while post and fetchImage are refused because the fake's base URL is
    // plain http.
    const auto release = ServiceSettings::create ("velmora-prod", "https://functions.velmora.test/", settings.webApiKey,
                                                  "https://identity.velmora.test/v1/accounts:signInWithCustomToken",
                                                  "http://securetoken.velmora.test/v1/token",
                                                  "https://velmora.test/plugin/download/windows");

    const auto call = VelmoraApi::post (release, service.getBaseUrl() + "/functions/pluginAccount", "{}",
                                        "Content-Type: application/json");
    const auto refresh = VelmoraApi::refreshIdToken (release, "refresh");
    const auto picture = VelmoraApi::fetchImage (release, service.getBaseUrl() + "/picture.png");

    EXPECT_EQ (call.error, VelmoraApi::insecureAddressSentence);
    EXPECT_EQ (call.status, 0);
    EXPECT_EQ (refresh.error, VelmoraApi::insecureAddressSentence);
    // fetchImage has no error field, so an invalid image is its only sign of failure.
    EXPECT_FALSE (picture.isValid());
    EXPECT_TRUE (service.getRequests().empty());
}

// Sign-in sends the api key as a header and the custom token plus returnSecureToken in the JSON
// body; result.data is the raw answer, so localId is read straight from it.
TEST_F (VelmoraApiTest, SignInSendsTheCustomTokenWithTheApiKeyLast)
{
    service.script (
        "/v1/accounts:signInWithCustomToken",
        jsonReply (200, R"({"localId":"uid-1","idToken":"id","refreshToken":"refresh","expiresIn":"3600"})"));

    const auto result = VelmoraApi::signInWithCustomToken (settings, "custom-token");

    const auto requests = service.getRequests ("/v1/accounts:signInWithCustomToken");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].getHeader ("Content-Type"), "application/json");
    EXPECT_TRUE (sameToken (requests[0].getHeader ("X-Goog-Api-Key"), settings.webApiKey));
    EXPECT_EQ (requests[0].getBodyJson()["returnSecureToken"], juce::var (true));
    EXPECT_TRUE (sameToken (requests[0].getBodyJson()["token"].toString(), "custom-token"));
    EXPECT_EQ (result.data["localId"].textOr(), "uid-1");
    EXPECT_TRUE (result.succeeded());
}

// The token is percent-encoded in the form body: / becomes %2F, + becomes %2B and = becomes %3D.
// Without this, = and + in the token would be read as form syntax or a space on the server side.
TEST_F (VelmoraApiTest, RefreshEscapesTheTokenInTheFormBody)
{
    service.script ("/v1/token", jsonReply (200, R"({"id_token":"id","refresh_token":"r","expires_in":"3600"})"));

    VelmoraApi::refreshIdToken (settings, "a/b+c=d");

    const auto requests = service.getRequests ("/v1/token");
    ASSERT_EQ (requests.size(), 1u);
    EXPECT_EQ (requests[0].getHeader ("Content-Type"), "application/x-www-form-urlencoded");
    EXPECT_TRUE (sameToken (requests[0].getHeader ("X-Goog-Api-Key"), settings.webApiKey));
    EXPECT_TRUE (sameToken (requests[0].getBodyText(), "grant_type=refresh_token&refresh_token=a%2Fb%2Bc%3Dd"));
}

// Without the fake's certificate the TLS handshake fails and the call reports status 0 like any
// unreachable service. An HttpExchange built from the certificate file lets the same call succeed,
// and a request count of 1 shows the untrusted attempt never reached the handler.
TEST (VelmoraApiTls, CallSucceedsOnlyWhenTheServiceCertificateIsTrusted)
{
    FakeVelmoraService::Options options;
    options.useTls = true;
    FakeVelmoraService service (options);
    // A default reply answers every request to the path, whereas scripted replies are handed out
    // one per request.
    service.setDefaultReply ("/functions/pluginAccount", jsonReply (200, R"({"result":{"name":"Ann"}})"));

    auto settings = settingsFor (service);
    ASSERT_TRUE (settings.functionsBaseUrl.startsWith ("https://"));

    const auto untrusted = VelmoraApi::callFunction (settings, "pluginAccount", {}, "id");
    EXPECT_EQ (untrusted.status, 0);
    EXPECT_EQ (untrusted.error, VelmoraApi::cantReachSentence);

    const HttpExchange trusting (service.getCertificateFile());
    const auto trusted = VelmoraApi::callFunction (settings, "pluginAccount", {}, "id", trusting);
    EXPECT_EQ (trusted.status, 200);
    EXPECT_EQ (trusted.data["name"].textOr(), "Ann");
    EXPECT_EQ (service.getRequestCount ("/functions/pluginAccount"), 1);
}

// The scheme must be recognised regardless of case: an address starting with HTTPS in capitals is
// still treated as secure and is requested.
TEST (VelmoraApiTls, PictureAddressWithCapitalSchemeIsRequested)
{
    FakeVelmoraService::Options options;
    options.useTls = true;
    FakeVelmoraService service (options);
    const auto settings = settingsFor (service);
    // Loopback plain http is not allowed here, so the request can only happen if the capitalised
    // scheme is read as https.
    ASSERT_FALSE (settings.allowsLoopbackHttp());

    // Keeps host, port and path from the fake's address and only swaps in a capitalised scheme.
    const auto address = "HTTPS://" + service.getBaseUrl().fromFirstOccurrenceOf ("://", false, false) + "/cover.png";
    VelmoraApi::fetchImage (settings, address, HttpExchange (service.getCertificateFile()));

    EXPECT_EQ (service.getRequestCount ("/cover.png"), 1);
}

// Calls HttpExchange directly. With maxAnswerBytes of 1000, a 1001-byte body is dropped with the
// answerTooLarge outcome while a 1000-byte body is kept, so the limit is inclusive; the dropped
// answer still reports its status.
TEST_F (VelmoraApiTest, AnswerBeyondTheLimitIsAbandoned)
{
    service.script ("/big", jsonReply (200, juce::String::repeatedString ("x", 1001)));
    service.script ("/fits", jsonReply (200, juce::String::repeatedString ("x", 1000)));

    HttpExchange::Request request;
    request.url = service.getBaseUrl() + "/big";
    request.maxAnswerBytes = 1000;
    NoBody noBody;

    const auto tooLarge = HttpExchange().send (request, noBody);
    request.url = service.getBaseUrl() + "/fits";
    const auto fits = HttpExchange().send (request, noBody);

    EXPECT_EQ (tooLarge.outcome, HttpExchange::Outcome::answerTooLarge);
    EXPECT_EQ (tooLarge.status, 200);
    // None of the oversized answer's bytes are kept.
    EXPECT_EQ (tooLarge.answer.getSize(), 0u);
    EXPECT_EQ (fits.outcome, HttpExchange::Outcome::answered);
    EXPECT_EQ (fits.answer.getSize(), 1000u);
}

// The first reply wraps maxAnswerBytes characters in a result string; the 11 bytes before it and 2
// after make it 13 bytes over the limit. The second reply fits and shows the next call works
// normally.
TEST_F (VelmoraApiTest, CallAnswerBeyondTheLimitGivesItsOwnSentence)
{
    service.script (
        "/functions/pluginListComments",
        jsonReply (200,
                   R"({"result":")" + juce::String::repeatedString ("x", (int) VelmoraApi::maxAnswerBytes) + R"("})"));
    service.script ("/functions/pluginListComments", jsonReply (200, R"({"result":{"comments":[]}})"));

    const auto tooLarge = VelmoraApi::callFunction (settings, "pluginListComments", {}, "id");
    const auto fits = VelmoraApi::callFunction (settings, "pluginListComments", {}, "id");

    // An oversized answer has its own sentence rather than cantReachSentence, and keeps its 200
    // status.
    EXPECT_EQ (tooLarge.error, VelmoraApi::answerTooLargeSentence);
    EXPECT_EQ (tooLarge.status, 200);
    EXPECT_FALSE (tooLarge.data.exists());
    EXPECT_TRUE (fits.succeeded()) << fits.error;
    EXPECT_TRUE (fits.data["comments"].isArray());
}

// A million unclosed brackets after result; the reader must give up without deep recursion, and
// the call reports 200 with no data.
TEST_F (VelmoraApiTest, AnswerNestedTooDeeplyIsReadAsNoDataInsteadOfExhaustingTheStack)
{
    const auto opened = juce::String::repeatedString ("[", 1000000);
    service.script ("/functions/pluginListComments", jsonReply (200, R"({"result":)" + opened));

    const auto result = VelmoraApi::callFunction (settings, "pluginListComments", {}, "id");

    EXPECT_EQ (result.status, 200);
    EXPECT_FALSE (result.data.exists());
}

// Both services are fakes, and the first answers 302 with a Location on the second. The call
// reports the redirect as an error status, the picture fetch gives an invalid image, and the
// second service receives nothing.
TEST_F (VelmoraApiTest, RedirectsAreNeverFollowed)
{
    FakeVelmoraService elsewhere;
    elsewhere.setDefaultReply ("/functions/pluginAccount", jsonReply (200, R"({"result":{"name":"Mallory"}})"));

    auto redirect = jsonReply (302, {});
    redirect.headers = { { "Location", elsewhere.getBaseUrl() + "/functions/pluginAccount" } };
    service.script ("/functions/pluginAccount", redirect);
    // Sets the Location used by the redirect scripted for the picture path.
    redirect.headers = { { "Location", elsewhere.getBaseUrl() + "/cover.png" } };
    service.script ("/cover.png", redirect);

    const auto call = VelmoraApi::callFunction (settings, "pluginAccount", {}, "id");
    const auto picture = VelmoraApi::fetchImage (settings, service.getBaseUrl() + "/cover.png");

    EXPECT_EQ (call.status, 302);
    EXPECT_EQ (call.error, "Velmora returned an error (302).");
    EXPECT_FALSE (call.data.exists());
    EXPECT_FALSE (picture.isValid());
    EXPECT_EQ (service.getRequestCount ("/cover.png"), 1);
    EXPECT_TRUE (elsewhere.getRequests().empty());
}

// A body one byte over maxPictureBytes is refused; the single recorded request shows the fetch was
// made once.
TEST_F (VelmoraApiTest, PictureLargerThanSixteenMebibytesIsRefused)
{
    service.script ("/huge.png",
                    jsonReply (200, juce::String::repeatedString ("x", (int) VelmoraApi::maxPictureBytes + 1)));

    EXPECT_FALSE (VelmoraApi::fetchImage (settings, service.getBaseUrl() + "/huge.png").isValid());
    EXPECT_EQ (service.getRequestCount ("/huge.png"), 1);
}

// Four ways to get no picture: four bytes, plain text, a connection closed at once, and a path
// with no scripted reply.
TEST_F (VelmoraApiTest, PictureThatIsNoPictureGivesAnInvalidImage)
{
    service.script ("/a.png", jsonReply (200, "abcd"));
    service.script ("/b.png", jsonReply (200, "this is not a picture at all"));
    service.script ("/c.png", behaviourReply (Behaviour::closeAtOnce));

    for (const auto* path : { "/a.png", "/b.png", "/c.png", "/missing.png" })
        EXPECT_FALSE (VelmoraApi::fetchImage (settings, service.getBaseUrl() + path).isValid()) << path;
}

namespace
{
    /** A black picture of that size in one of JUCE's formats (juce::PNGImageFormat, juce::JPEGImageFormat). */
    template <typename Format>
    juce::MemoryBlock imageFile (int width, int height)
    {
        // The last argument clears the image, so every pixel is black.
        juce::Image image (juce::Image::RGB, width, height, true);
        juce::MemoryBlock file;
        // false writes from the start of the block instead of appending to it.
        juce::MemoryOutputStream stream (file, false);
        Format().writeImageToStream (image, stream);
        // Flushing brings the block to the number of bytes written before it is returned.
        stream.flush();
        return file;
    }

    // Plain function pointers to the two instantiations, so the tables below can treat PNG, JPEG
    // and WebP encoders alike.
    const auto pngFile = imageFile<juce::PNGImageFormat>;
    const auto jpegFile = imageFile<juce::JPEGImageFormat>;

    juce::MemoryBlock webpFile (int width, int height, juce::uint8 red, juce::uint8 alpha)
    {
        // Four zero-filled bytes per pixel, so green and blue stay 0 and only red and alpha are
        // set.
        std::vector<uint8_t> rgba ((size_t) (width * height * 4));

        for (size_t i = 0; i < rgba.size(); i += 4)
        {
            rgba[i] = red;
            rgba[i + 3] = alpha;
        }

        uint8_t* output = nullptr;
        // Lossless encoding keeps red and alpha exactly; libwebp allocates output, which is copied
        // into the block and then released with WebPFree.
        const auto size = WebPEncodeLosslessRGBA (rgba.data(), width, height, width * 4, &output);
        juce::MemoryBlock file (output, size);
        WebPFree (output);
        return file;
    }
} // namespace

// A source size and the size decodePicture should give.
struct PictureSizeCase
{
    int width, height, expectedWidth, expectedHeight;
};

class DecodedPictureSizes : public testing::TestWithParam<PictureSizeCase>
{
};

// Each size is tried as PNG, JPEG and opaque WebP. The larger side is brought down to 512 and the
// other side is scaled by the same factor; pictures already within 512 keep their size.
TEST_P (DecodedPictureSizes, LargerSideIsBroughtDownTo512)
{
    const auto& size = GetParam();

    for (const auto& file : { pngFile (size.width, size.height), jpegFile (size.width, size.height),
                              webpFile (size.width, size.height, 255, 255) })
    {
        const auto picture = VelmoraApi::decodePicture (file);
        ASSERT_TRUE (picture.isValid());
        EXPECT_EQ (picture.getWidth(), size.expectedWidth);
        EXPECT_EQ (picture.getHeight(), size.expectedHeight);
    }
}

// 1024 by 256 halves to 512 by 128. 1000 by 999 scales by 0.512, giving 511.488, which is expected
// as 511. 2000 by 1 would scale the short side to 0.256, yet it is expected to stay 1.
INSTANTIATE_TEST_SUITE_P (SizeTable, DecodedPictureSizes,
                          testing::Values (PictureSizeCase { 1024, 256, 512, 128 }, PictureSizeCase { 2000, 1, 512, 1 },
                                           PictureSizeCase { 1, 3000, 1, 512 }, PictureSizeCase { 300, 200, 300, 200 },
                                           PictureSizeCase { 512, 512, 512, 512 },
                                           PictureSizeCase { 1000, 999, 512, 511 }));

// Red 200 at alpha 128 must survive decoding: alpha exactly, red within 2, and green exactly 0.
TEST (DecodedPicture, WebpKeepsItsColourAndTransparency)
{
    const auto picture = VelmoraApi::decodePicture (webpFile (4, 4, 200, 128));

    ASSERT_TRUE (picture.isValid());
    const auto colour = picture.getPixelAt (1, 1);
    EXPECT_EQ (colour.getAlpha(), 128);
    EXPECT_NEAR (colour.getRed(), 200, 2);
    EXPECT_EQ (colour.getGreen(), 0);
}

// An empty block, the first four bytes of a valid PNG, and a 16-byte header with nothing after it
// are all refused, while the whole PNG decodes.
TEST (DecodedPicture, TooShortOrUnknownFilesGiveAnInvalidImage)
{
    const auto png = pngFile (8, 8);

    EXPECT_FALSE (VelmoraApi::decodePicture ({}).isValid());
    EXPECT_FALSE (VelmoraApi::decodePicture (juce::MemoryBlock (png.getData(), 4)).isValid());
    EXPECT_FALSE (VelmoraApi::decodePicture (juce::MemoryBlock ("RIFF\0\0\0\0WEBPVP8 ", 16)).isValid());
    EXPECT_TRUE (VelmoraApi::decodePicture (png).isValid());
}

// For every format, exactly PictureDecoder::maxSide by 1 loads in either orientation, and one more
// pixel on a side is refused.
TEST (DecodedPicture, EachFormatLoadsUpToTheLargestSideAndNoFurther)
{
    constexpr auto largest = PictureDecoder::maxSide;

    using Encoder = juce::MemoryBlock (*) (int, int);
    // A capture-free lambda converts to the plain Encoder pointer; it fixes the colour and alpha
    // so webpFile fits the two-argument signature.
    const auto opaqueWebpFile = [] (int width, int height) { return webpFile (width, height, 9, 255); };

    for (const auto& [name, encode] : std::initializer_list<std::pair<const char*, Encoder>> {
             { "PNG", pngFile }, { "JPEG", jpegFile }, { "WebP", opaqueWebpFile } })
    {
        EXPECT_TRUE (VelmoraApi::decodePicture (encode (largest, 1)).isValid()) << name;
        EXPECT_TRUE (VelmoraApi::decodePicture (encode (1, largest)).isValid()) << name;
        EXPECT_FALSE (VelmoraApi::decodePicture (encode (largest + 1, 1)).isValid()) << name;
        EXPECT_FALSE (VelmoraApi::decodePicture (encode (1, largest + 1)).isValid()) << name;
    }
}

// Damaged files, other formats and absurd declared sizes, each kept in tests/service/pictures.
class RefusedPictureFile : public testing::TestWithParam<int>
{
};

// Each index names one embedded file. getNamedResource fills size and returns its bytes; a null
// pointer would mean the name list and the resources disagree.
TEST_P (RefusedPictureFile, GivesAnInvalidImage)
{
    int size = 0;
    const auto* name = RefusedPictures::namedResourceList[GetParam()];
    const auto* data = RefusedPictures::getNamedResource (name, size);
    ASSERT_NE (data, nullptr);

    EXPECT_FALSE (VelmoraApi::decodePicture (juce::MemoryBlock (data, (size_t) size)).isValid());
}

// Test names come from each file's original name with - and . turned into _, because googletest
// parameter names may hold only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P (Files, RefusedPictureFile, testing::Range (0, RefusedPictures::namedResourceListSize),
                          [] (const testing::TestParamInfo<int>& info)
                          {
                              const juce::String file (RefusedPictures::originalFilenames[info.param]);
                              return file.replaceCharacters ("-.", "__").toStdString();
                          });

//==============================================================================
TEST_F (VelmoraApiTest, TheAnswersDateGivesTheServicesTime)
{
    // The first answer carries a Date header and the second has none. serviceTime is the header's
    // time in milliseconds since the epoch, and 0 when the header is absent.
    auto reply = jsonReply (200, R"({"result":{}})");
    reply.headers.push_back ({ "Date", "Fri, 02 Jan 2026 03:04:05 GMT" });
    service.script ("/functions/pluginLinkStart", reply);
    service.script ("/functions/pluginLinkStart", jsonReply (200, R"({"result":{}})"));

    EXPECT_EQ (VelmoraApi::callFunction (settings, "pluginLinkStart", {}, {}).serviceTime, 1767323045000);
    EXPECT_EQ (VelmoraApi::callFunction (settings, "pluginLinkStart", {}, {}).serviceTime, 0);
}

// Only the fixed-length form ending in GMT is read. A missing zone, the long-weekday and asctime
// forms, an out-of-range day or hour, an unknown month or a non-digit all give 0. The second valid
// case shows the unit: one second past the epoch gives 1000.
TEST (VelmoraApiDates, ReadsOnlyTheFormHttpServersSend)
{
    EXPECT_EQ (VelmoraApi::parseHttpDate ("Sun, 06 Nov 1994 08:49:37 GMT"), 784111777000);
    EXPECT_EQ (VelmoraApi::parseHttpDate ("Thu, 01 Jan 1970 00:00:01 GMT"), 1000);

    for (const auto* date :
         { "", "Sun, 06 Nov 1994 08:49:37", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994",
           "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Now 1994 08:49:37 GMT", "Sun, 06 Nov 1994 24:49:37 GMT",
           "Sun, 06 Nov 1994 08:49:x7 GMT" })
        EXPECT_EQ (VelmoraApi::parseHttpDate (date), 0) << date;
}
