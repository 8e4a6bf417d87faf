#pragma once

#include "tests/service/ServiceTestSupport.h"

#include <juce_core/juce_core.h>

#include <algorithm>

/** A cloud function's answer with one more member of its "result", written so that the JSON reader reads
    it, or refuses the whole answer over it: then nothing of the answer is read, and a view must not take it
    for one that lists nothing.
*/
namespace RefusedAnswers
{
    struct Case
    {
        const char* name;
        bool refused;
        juce::String member; // the extra member as JSON text; a '#' in it stands for the byte 0xff

        friend void PrintTo (const Case& refusal, std::ostream* stream) { *stream << refusal.name; }
    };

    /** The answer {"result":{<the case's member>,<members>}}, served as bytes. */
    inline FakeVelmoraService::Reply reply (const Case& refusal, const juce::String& members)
    {
        const auto text = R"({"result":{)" + refusal.member + "," + members + "}}";
        juce::MemoryBlock bytes (text.toRawUTF8(), text.getNumBytesAsUTF8());
        auto* characters = static_cast<char*> (bytes.getData());
        std::replace (characters, characters + bytes.getSize(), '#', '\xff');

        auto answer = ServiceTest::jsonReply (200, {});
        answer.binaryBody = bytes;
        return answer;
    }

    inline juce::String membersOf (int count)
    {
        juce::String members;

        for (int index = 0; index < count; ++index)
            members << (index == 0 ? "" : ",") << "\"m" << index << "\":0";

        return "{" + members + "}";
    }

    inline const Case anInvalidUtf8Byte { "AnInvalidUtf8Byte", true, R"("note":"fine #")" };

    // The answer's object and its result are two levels: 254 arrays inside make 256, 255 one too many.
    inline const Case cases[] = {
        { "Whole", false, R"("note":"fine")" },
        { "Nesting256", false,
          R"("deep":)" + juce::String::repeatedString ("[", 254) + juce::String::repeatedString ("]", 254) },
        anInvalidUtf8Byte,
        { "Nesting257", true,
          R"("deep":)" + juce::String::repeatedString ("[", 255) + juce::String::repeatedString ("]", 255) },
        { "AnObjectOf1025Members", true, R"("extra":)" + membersOf (1025) },
        { "ANumberBeyondDoubles", true, R"("size":1e309)" },
    };
} // namespace RefusedAnswers
