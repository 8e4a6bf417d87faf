// Reading service answers: the largest answer the transport accepts (8 MiB of comments) and a list of
// 4,000 projects, each read by our reader and by juce::JSON::parse from the same text.

#include "mixvane/service/VelmoraApi.h"
#include "shared/capture/JsonText.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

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

    // As a view does, the last answer is held until the next one has been read. Both readers make the same
    // allocations, but glibc hands the heap's top back to the system whenever an answer freed there reaches
    // it; JUCE's parser happens to leave a scratch block at the top, ours does not, so the figures would
    // compare page faults rather than reading. The heap keeps its pages while these run, for both.
    template <typename Reader>
    void readAnswer (benchmark::State& state, const juce::String& text, Reader read)
    {
        constexpr int glibcDefaultTrimThreshold = 128 * 1024;
        mallopt (M_TRIM_THRESHOLD, 1 << 30);
        juce::var lastAnswer;

        for (auto _ : state)
        {
            auto value = read (text);
            benchmark::DoNotOptimize (value);

            if (value.isVoid())
                state.SkipWithError ("the answer did not read");

            lastAnswer = std::move (value);
        }

        state.SetBytesProcessed ((int64_t) state.iterations() * (int64_t) text.getNumBytesAsUTF8());
        lastAnswer = juce::var();
        mallopt (M_TRIM_THRESHOLD, glibcDefaultTrimThreshold);
    }

    juce::var ours (const juce::String& text)
    {
        return parseJsonText (text);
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

BENCHMARK (readLargestAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (juceParseLargestAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (readProjectList)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (juceParseProjectList)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
