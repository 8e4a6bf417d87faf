// Counts the heap that JUCE's global name pool holds, through glibc's allocation figures.

#include "mixvane/service/VelmoraApi.h"
#include "tests/service/ServiceTestSupport.h"

#include <malloc.h>

using namespace ServiceTest;

namespace
{
    // Objects of 1,000 members, every name distinct and in descending order: the order that made each new
    // name move the whole pool.
    juce::String answerWithDistinctNames (int count)
    {
        juce::MemoryOutputStream text;
        text << R"({"result":{"comments":[)";

        for (int name = count; name > 0;)
        {
            text << (name < count ? ",{" : "{");

            for (int member = 0; member < 1000 && name > 0; ++member, --name)
                text << (member > 0 ? "," : "") << "\"member name " << juce::String (name) << "\":0";

            text << "}";
        }

        text << "]}}";
        return text.toUTF8();
    }

    /** The bytes that JUCE's name pool holds and nothing else does: what its clean-up frees. */
    size_t bytesHeldOnlyByTheNamePool()
    {
        const auto before = mallinfo2().uordblks;
        juce::StringPool::getGlobalPool().garbageCollect();
        const auto after = mallinfo2().uordblks;
        return before > after ? before - after : 0;
    }
} // namespace

// Every member name of an answer read into JUCE's objects stays in one process-wide pool, sorted, so that
// an answer of many names both grows the host's memory and costs quadratic time.
TEST (AnswerNamePool, AnAnswerOfManyDistinctNamesLeavesNothingInJucesNamePool)
{
    FakeVelmoraService service;
    const auto settings = settingsFor (service);
    constexpr int names = 100000;
    service.script ("/functions/pluginListComments", jsonReply (200, answerWithDistinctNames (names)));

    bytesHeldOnlyByTheNamePool();

    {
        const auto result = VelmoraApi::callFunction (settings, "pluginListComments", {}, "id");
        ASSERT_TRUE (result.succeeded()) << result.error;
    }

    // A name in the pool takes some 60 bytes; a few stray ones from elsewhere in the process are allowed.
    EXPECT_LT (bytesHeldOnlyByTheNamePool(), (size_t) names);
}
