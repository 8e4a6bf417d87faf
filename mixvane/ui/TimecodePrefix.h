#pragma once

#include <juce_core/juce_core.h>

/** A timecode at the start of a comment, such as "1:23 - great drop" or "01:02:03: check the bass". */
struct TimecodePrefix
{
    double seconds = -1.0; // -1 when the text starts with no valid timecode
    juce::String label;    // the timecode as written: "1:23"
    juce::String rest;     // the text after it and its separator
};

/** Reads the leading timecode: optional white space, then m:ss or mm:ss, or h:mm:ss or hh:mm:ss, not followed
    by another digit, then optional white space and one optional ':' or '-' with white space after it.
    Minutes or seconds of 60 or more make it ordinary text. One pass without recursion, so a comment of any
    length is safe.
*/
TimecodePrefix parseTimecodePrefix (const juce::String& text);
