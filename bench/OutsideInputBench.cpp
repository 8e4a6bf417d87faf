// What the message thread does with input from outside of the largest size the product accepts: the
// comments answer of one 7 MB comment and one of 56,000 short ones, each already read into its records on
// the network thread, handed to the comments panel (the records of the answer before let go, the avatars
// asked for, the share of the list laid out at once), and a capture of 2 million empty chunks (16 MB of
// header), opened for the preview and the stems estimate. Each goal is an absolute one: under 10 ms, the
// most that one input may hold the DAW's message thread.

#include "mixvane/service/AccountScope.h"
#include "mixvane/ui/CommentsPanel.h"
#include "shared/capture/CaptureWavFormat.h"
#include "shared/readers/JsonReader.h"
#include "shared/ui/VelmoraLookAndFeel.h"
#include "tests/service/MemoryCredentialStore.h"
#include "tests/support/FakeClock.h"

#include <benchmark/benchmark.h>

namespace
{
    constexpr double tenMilliseconds = 1.0e7;

    // The answer's bytes were read into a tree, and the tree into records, on the network thread.
    const JsonValue& longCommentAnswer()
    {
        static const auto answer = JsonReader::read (R"({"versionNumber":3,"comments":[{"text":"0:12 )" +
                                                     juce::String::repeatedString ("long words ", 700000) +
                                                     R"(","userName":"Ada","dateCreated":1767323045000}]})");
        return answer;
    }

    // Short comments up to the transport's limit on an answer's size, about 56,000 of them.
    const JsonValue& manyCommentsAnswer()
    {
        static const auto answer = []
        {
            juce::MemoryOutputStream text;
            text << R"({"versionNumber":3,"comments":[)";

            for (int index = 0; text.getDataSize() < (size_t) (8 * 1024 * 1024 - 1024); ++index)
                text << (index > 0 ? "," : "") << R"({"text":"Bar )" << juce::String (index)
                     << R"(: the snare cracks here, keep it","userName":"Ann Larsen","profilePicture":"",)"
                     << R"("deletedUser":false,"dateCreated":1767323045000,"replies":[]})";

            text << "]}";
            return JsonReader::read (text.toUTF8());
        }();

        return answer;
    }

    const juce::File& manyChunksCapture()
    {
        static const auto file = []
        {
            juce::MemoryOutputStream body;
            body.write ("WAVE", 4);
            body.write ("fmt ", 4);
            body.writeInt (16);
            body.writeShort (1);
            body.writeShort (2);
            body.writeInt (48000);
            body.writeInt (48000 * 6);
            body.writeShort (6);
            body.writeShort (24);

            for (int chunk = 0; chunk < 2000000; ++chunk)
            {
                body.write ("JUNK", 4);
                body.writeInt (0);
            }

            body.write ("data", 4);
            body.writeInt (0);

            auto wav = juce::File::createTempFile ("wav");
            juce::FileOutputStream out (wav);
            out.write ("RIFF", 4);
            out.writeInt ((int) body.getDataSize());
            out.write (body.getData(), body.getDataSize());
            return wav;
        }();

        return file;
    }
} // namespace

namespace
{
    /** A comments panel on an account scope that is signed in nowhere: the bench hands it its answers. */
    struct CommentsPanelRig
    {
        FakeClock clock;
        MemoryCredentialStore credentials;
        ServiceSettings settings;
        SessionStore sessionStore { credentials, "bench" };
        AccountSession session;
        NetworkPool pool;
        VelmoraClient client { session, pool, settings, sessionStore, clock };
        AccountScope accountScope { session, client };
        CommentsPanel panel { accountScope };
    };
} // namespace

/** What the message thread does with a comments answer read on the network thread: the panel takes its
    records. The records are copied outside the clock for each round, as each answer brings its own.
*/
static void applyCommentsAnswer (benchmark::State& state, const JsonValue& answer)
{
    const auto lookAndFeel = sharedLookAndFeel();
    const auto read = CommentsAnswer::fromAnswer (answer);
    CommentsPanelRig rig;
    rig.panel.setSize (368, 480);

    for (auto _ : state)
    {
        state.PauseTiming();
        auto records = read;
        state.ResumeTiming();

        rig.panel.applyAnswer ({}, std::move (records));
        benchmark::DoNotOptimize (rig.panel.getList().getHeight());
    }

    state.counters["tenMillisecondsNanoseconds"] = tenMilliseconds;
}

static void applyLongCommentAnswer (benchmark::State& state)
{
    applyCommentsAnswer (state, longCommentAnswer());
}

static void applyManyCommentsAnswer (benchmark::State& state)
{
    applyCommentsAnswer (state, manyCommentsAnswer());
}

static void openCaptureOfManyChunks (benchmark::State& state)
{
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    const auto& file = manyChunksCapture();

    for (auto _ : state)
        benchmark::DoNotOptimize (CaptureWavFormat::openCapture (formats, file));

    state.counters["tenMillisecondsNanoseconds"] = tenMilliseconds;
}

BENCHMARK (applyLongCommentAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (applyManyCommentsAnswer)->Unit (benchmark::kMillisecond)->Repetitions (5)->ReportAggregatesOnly (true);
BENCHMARK (openCaptureOfManyChunks)
    ->Unit (benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions (5)
    ->ReportAggregatesOnly (true);
