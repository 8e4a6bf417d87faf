#include "mixvane/service/AccountAnswer.h"
#include "mixvane/service/AnswerFigures.h"
#include "mixvane/service/LinkConfirmAnswer.h"
#include "mixvane/service/LinkStartAnswer.h"
#include "mixvane/service/LinkStatusAnswer.h"
#include "mixvane/service/SignInAnswer.h"
#include "mixvane/service/UpdateCheck.h"
#include "mixvane/service/VelmoraApi.h"
#include "mixvane/ui/CommentsAnswer.h"
#include "mixvane/ui/CommentsList.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ModelSummaries.h"
#include "mixvane/ui/TimecodePrefix.h"
#include "shared/readers/JsonReader.h"
#include "tests/fuzz/FuzzJuce.h"

#include <algorithm>
#include <string>

// The body of a service answer, read as the exchange with the service reads every answer, then handed
// to each reader of an answer's data. The first line also stands for the answer's Date header.

namespace
{
    void readComment (const CommentsAnswer::Comment& comment)
    {
        parseTimecodePrefix (comment.text);
        formatAge (comment.dateCreated, 1767323045000);

        for (const auto& reply : comment.replies)
            readComment (reply);
    }

    // The comments panel's record, read as the network thread reads it.
    void readComments (const JsonValue& data)
    {
        if (const auto answer = CommentsAnswer::fromAnswer (data))
            for (const auto& comment : answer->comments)
                readComment (comment);
    }

    // The figures that the readers inside the views, the client and the uploader take from their answers.
    void readFigures (const JsonValue& data)
    {
        AnswerFigures::storageBytes (data["bytesUsed"]);
        AnswerFigures::storageBytes (data["storageLimit"]);
        AnswerFigures::versionNumber (data["versionNumber"]);
        AnswerFigures::timestamp (data["expiresAt"]);
        AnswerFigures::idTokenExpiry (1767323045000, data["expires_in"]);
        AnswerFigures::idTokenExpiry (1767323045000, data["expiresIn"]);
    }
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    const juce::MemoryBlock body (bytes, size);
    const auto answer = JsonReader::read (body);

    // The exchange takes the Date header's value as the C string libcurl hands over.
    const auto* start = reinterpret_cast<const char*> (bytes);
    const std::string firstLine (start, std::find (start, start + size, '\n'));
    VelmoraApi::parseHttpDate (juce::String (firstLine.c_str()).trim());
    VelmoraApi::errorSentence (answer, 500);

    // A cloud function's data is the answer's "result"; the identity service's answers are read whole.
    for (const auto& data : { answer["result"], answer })
    {
        Model::Project::fromJson (data);
        Model::parseProjectList (data);
        Model::parseArtistList (data);
        Model::readCreatedProject (data);
        AccountAnswer::read (data);
        LinkStartAnswer::read (data).isComplete();
        LinkStatusAnswer::read (data);
        LinkConfirmAnswer::read (data);
        SignInAnswer::read (data);
        UpdateCheck::Info::fromJson ("1.0.0", data, "https://velmora.test/plugin/download/windows");
        readComments (data);
        readFigures (data);
    }

    return 0;
}
