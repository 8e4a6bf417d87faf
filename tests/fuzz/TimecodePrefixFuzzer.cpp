#include "mixvane/ui/TimecodePrefix.h"
#include "tests/fuzz/FuzzJuce.h"

#include <cmath>
#include <string>
#include <vector>

// The text of a comment, whose leading timecode becomes a chip that moves the DAW's playhead.

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    FuzzJuce::initialise();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* bytes, std::size_t size)
{
    // Comments reach the panel as texts of a parsed answer, which the parser builds character by
    // character: whatever the bytes, the text holds whole characters.
    std::vector<char> terminated (bytes, bytes + size);
    terminated.resize (size + 8, 0);
    std::u32string characters;

    for (auto reader = juce::CharPointer_UTF8 (terminated.data());
         reader.getAddress() < terminated.data() + size && ! reader.isEmpty();)
        characters.push_back ((char32_t) reader.getAndAdvance());

    const auto text =
        juce::String (juce::CharPointer_UTF32 (reinterpret_cast<const juce::juce_wchar*> (characters.c_str())));
    const auto prefix = parseTimecodePrefix (text);

    // A timecode is at most 99:59:59, and what it takes off the front is exactly its label and separator.
    if (prefix.seconds >= 0.0 && (! std::isfinite (prefix.seconds) || prefix.seconds >= 360000.0 ||
                                  prefix.label.isEmpty() || ! text.endsWith (prefix.rest)))
        __builtin_trap();

    return 0;
}
