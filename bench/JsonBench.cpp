// Reading service answers: the largest answer the transport accepts (8 MiB of comments) and a list of
// 4,000 projects, each read by our reader and by juce::JSON::parse from the same text; and an answer of
// the largest size with 641,000 distinct member names, read by ours alone (JUCE's parser takes most of a
// minute over it). Run with glibc's default heap settings, as in a host.

#include "mixvane/service/VelmoraApi.h"
#include "shared/readers/JsonReader.h"

#include <benchmark/benchmark.h>

namespace
{
    juce::String comment (int index)
    {
        const auto number = juce::String (index);
        return R"({"commentId":"c-)" + number + R"(","text":"Bar )" + number +
               R"(: the caf\u00e9 take is better, the snare \"cracks\" here \u2014 keep it","userName":"Ann Larsén",)"
               R"("profilePicture":"https://pictures.example.com/u/)" +
               number + R"(.png","deletedUser":false,"dateCreated":)" + juce::String (1767323045000 + index) +
               R"(,"timecode":)" + juce::String (index * 0.25) +
               R"(,"replies":[{"text":"Agreed","userName":"Ben",)"
               R"("deletedUser":false,"dateCreated":1767323046000,"replies":[]}]})";
    }

    // Comments up to just below the transport's limit on an answer's size.
    juce::String largestAnswer()
    {
        juce::MemoryOutputStream text;
        text << R"({"result":{"versionNumber":12,"comments":[)";

        for (int index = 0; text.getDataSize() < (size_t) VelmoraApi::maxAnswerBytes - 1024; ++index)
            text << (index > 0 ? "," : "") << comment (index);

        text << "]}}";
        return text.toUTF8();
    }

    juce::String projectList (int count)
    {
        juce::MemoryOutputStream text;
        text << R"({"result":{"projects":[)";

        for (int index = 0; index < count; ++index)
        {
            const auto number = juce::String (index);
            text << (index > 0 ? "," : "") << R"({"projectId":"p)" << number << R"(","projectName":"Project )" << number
                 << R"(","artistId":"a)" << juce::String (index % 37) << R"(","artistName":"Artist )"
                 << juce::String (index % 37) << R"(","cover":"https://covers.example.com/)" << number
                 << R"(.jpg","role":"owner","trackCount":)" << juce::String (index % 24) << R"(,"updatedAt":)"
                 << juce::String (1767323045000 + index) << "}";
        }

        text << "]}}";
        return text.toUTF8();
    }

    // Objects of 1,000 members each, every name distinct and in descending order, up to the size limit.
    juce::String manyNamesAnswer()
    {
        juce::MemoryOutputStream text;
        text << R"({"result":{"comments":[)";

        for (int name = 999999; text.getDataSize() < (size_t) VelmoraApi::maxAnswerBytes - 1024;)
        {
            text << (name < 999999 ? ",{" : "{");

            for (int member = 0; member < 1000 && name > 0; ++member, --name)
                text << (member > 0 ? "," : "") << "\"n" << juce::String (name) << "\":0";

            text << "}";
        }

        text << "]}}";
        return text.toUTF8();
    }

    const juce::String& manyNamesAnswerText()
    {
        static const auto text = manyNamesAnswer();
        return text;
    }

    const juce::String& largestAnswerText()
    {
        static const auto text = largestAnswer();
        return text;
    }

    const juce::String& projectListText()
    {
        static const auto text = projectList (4000);
        return text;
    }

    bool hasRead (const JsonValue& value)
    {
        return value.exists();
    }

    bool hasRead (const juce::var& value)
    {
        return ! value.isVoid();
    }

    // As a view does, the last answer is held until the next one has been read.
    template <typename Reader>
    void readAnswer (benchmark::State& state, const juce::String& text, Reader read)
    {
        decltype (read (text)) lastAnswer;

        for (auto _ : state)
        {
            auto value = read (text);
            benchmark::DoNotOptimize (value);

            if (! hasRead (value))
                state.SkipWithError ("the answer did not read");

            lastAnswer = std::move (value);
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
    }

    // As the exchange reads an answer: from the bytes that arrived.
    JsonValue ours (const juce::String& text)
    {
        return JsonReader::read (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    juce::var juces (const juce::String& text)
    {
        return juce::JSON::parse (text);
    }
} // namespace

static void readLargestAnswer (benchmark::State& state)
{
    readAnswer (state, largestAnswerText(), ours);
}

static void juceParseLargestAnswer (benchmark::State& state)
{
    readAnswer (state, largestAnswerText(), juces);
}

static void readProjectList (benchmark::State& state)
{
    readAnswer (state, projectListText(), ours);
}

static void juceParseProjectList (benchmark::State& state)
{
    readAnswer (state, projectListText(), juces);
}

static void readManyNamesAnswer (benchmark::State& state)
{
    readAnswer (state, manyNamesAnswerText(), ours);

    // The goal is an absolute one: under a second.
    state.counters["oneSecondNanoseconds"] = 1.0e9;
}

BENCHMARK (readManyNamesAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (readLargestAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (juceParseLargestAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (readProjectList)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (juceParseProjectList)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
