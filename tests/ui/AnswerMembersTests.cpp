/*
 * Checks that the readers of service answers (project and artist lists, a project with its tracks,
 * a comment and update information) turn a member of the wrong type, or a missing one, into empty
 * text. Each case pairs a JSON answer with a function that reads one string from the parsed answer
 * and the text that string must equal. One parameterised test parses the answer, applies the
 * reader and compares; NamedAfterCase supplies the names of the instantiated tests.
 */
#include "mixvane/service/UpdateCheck.h"
#include "mixvane/ui/CommentsAnswer.h"
#include "mixvane/ui/ModelProject.h"
#include "mixvane/ui/ModelSummaries.h"
#include "shared/readers/JsonReader.h"
#include "tests/support/NamedAfterCase.h"

#include <gtest/gtest.h>

// What the views read from answers whose members are missing or of another type than expected: never the
// text of an object ("Object 0x..."), an array or a boolean.
struct AnswerMemberCase
{
    const char* name;
    // Raw JSON text, parsed by JsonReader::read inside the test before the reader sees it.
    const char* answer;
    // Reads one string from the parsed answer. The list readers below return "(none)" for an empty
    // list, so an expected "" shows the entry was kept and only its member read as empty.
    std::function<juce::String (const JsonValue&)> read;
    const char* expected;
};

class AnswerMembersOfTheWrongType : public testing::TestWithParam<AnswerMemberCase>
{
};

TEST_P (AnswerMembersOfTheWrongType, ReadAsMissing)
{
    // The answer is parsed per run, so every case starts from its own text.
    const auto answer = JsonReader::read (GetParam().answer);
    EXPECT_EQ (GetParam().read (answer), GetParam().expected);
}

namespace
{
    // Falls back to "(none)" rather than "" so that a dropped entry cannot pass for one whose name
    // read as empty.
    juce::String firstProjectName (const JsonValue& data)
    {
        const auto projects = Model::parseProjectList (data);
        return projects.empty() ? "(none)" : projects.front().projectName;
    }

    // A number read where text is expected keeps its digits: {"projectId":42} reads as "42",
    // unlike objects, arrays and booleans.
    juce::String firstProjectId (const JsonValue& data)
    {
        const auto projects = Model::parseProjectList (data);
        return projects.empty() ? "(none)" : projects.front().projectId;
    }

    juce::String firstArtistName (const JsonValue& data)
    {
        const auto artists = Model::parseArtistList (data);
        return artists.empty() ? "(none)" : artists.front().artistName;
    }

    // In the TrackNoObject case the entry "Intro" is a bare string, and "" rather than "(none)" is
    // expected, so it is kept as a track whose title is empty.
    juce::String firstTrackTitle (const JsonValue& data)
    {
        const auto project = Model::Project::fromJson (data);
        return project.tracks.empty() ? "(none)" : project.tracks.front().title;
    }
} // namespace

// Name members are given as objects, arrays, booleans or nothing, and each reads as "". The only
// member given as a number reads as its digits.
INSTANTIATE_TEST_SUITE_P (
    Readers, AnswerMembersOfTheWrongType,
    testing::Values (
        AnswerMemberCase { "ProjectNameAnObject", R"({"projects":[{"projectName":{"text":"Debut"}}]})",
                           firstProjectName, "" },
        AnswerMemberCase { "ProjectNameAnArray", R"({"projects":[{"projectName":["Debut"]}]})", firstProjectName, "" },
        AnswerMemberCase { "ProjectNameABoolean", R"({"projects":[{"projectName":true}]})", firstProjectName, "" },
        AnswerMemberCase { "ProjectNameMissing", R"({"projects":[{}]})", firstProjectName, "" },
        AnswerMemberCase { "ProjectIdANumber", R"({"projects":[{"projectId":42}]})", firstProjectId, "42" },
        AnswerMemberCase { "ArtistNameAnObject", R"({"artists":[{"artistName":{}}]})", firstArtistName, "" },
        AnswerMemberCase { "ProjectOfTracksAText", R"({"project":"Debut"})",
                           [] (const JsonValue& data) { return Model::Project::fromJson (data).projectName; }, "" },
        AnswerMemberCase { "ProjectNameOfTracksAnObject", R"({"project":{"projectName":{"a":1}}})",
                           [] (const JsonValue& data) { return Model::Project::fromJson (data).projectName; }, "" },
        AnswerMemberCase { "RoleAnObject", R"({"role":{"name":"Creative"}})",
                           [] (const JsonValue& data) { return Model::Project::fromJson (data).role; }, "" },
        AnswerMemberCase { "TrackTitleAnObject", R"({"tracks":[{"title":{"a":1},"trackId":"t1"}]})", firstTrackTitle,
                           "" },
        AnswerMemberCase { "TrackNoObject", R"({"tracks":["Intro"]})", firstTrackTitle, "" },
        AnswerMemberCase { "CommentTextAnObject", R"({"text":{"body":"Nice"},"userName":"Ada"})",
                           [] (const JsonValue& data) { return parseComment (data).text; }, "" },
        AnswerMemberCase { "LatestVersionAnObject", R"({"latestVersion":{"v":"2.0.0"}})",
                           [] (const JsonValue& data) {
                               // Only latestVersion is checked here; the current version "1.0.0"
                               // and the address are needed only to build the Info.
                               return UpdateCheck::Info::fromJson ("1.0.0", data, "https://velmora.test").latestVersion;
                           },
                           "" }),
    NamedAfterCase());
