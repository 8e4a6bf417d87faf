#include "mixvane/ui/TimecodePrefix.h"

namespace
{
    using Reader = juce::String::CharPointerType;

    // The white space and digits of the comment text as bytes: ASCII only.
    bool isSpace (juce::juce_wchar c) noexcept
    {
        return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
    }

    bool isDigit (juce::juce_wchar c) noexcept
    {
        return c >= '0' && c <= '9';
    }

    Reader skipSpaces (Reader p) noexcept
    {
        while (isSpace (*p))
            ++p;

        return p;
    }

    /** Exactly two digits at p: their value, and p moved past them; -1 otherwise. */
    int readTwoDigits (Reader& p) noexcept
    {
        auto q = p;
        const auto tens = q.getAndAdvance();

        if (! isDigit (tens) || ! isDigit (*q))
            return -1;

        const auto units = q.getAndAdvance();
        p = q;
        return (int) (tens - '0') * 10 + (int) (units - '0');
    }
} // namespace

TimecodePrefix parseTimecodePrefix (const juce::String& text)
{
    const auto start = skipSpaces (text.getCharPointer());
    auto p = start;

    // One or two digits, then a colon (three digits never make a timecode).
    int first = 0, digits = 0;

    while (digits < 3 && isDigit (*p))
    {
        first = first * 10 + (int) (p.getAndAdvance() - '0');
        ++digits;
    }

    if (digits == 0 || digits > 2 || *p != ':')
        return {};

    ++p;
    const auto second = readTwoDigits (p);

    if (second < 0)
        return {};

    // The optional ":ss" counts only when no digit follows it; otherwise the timecode ends before it.
    int third = -1;

    if (*p == ':')
    {
        auto q = p + 1;

        if (const auto value = readTwoDigits (q); value >= 0 && ! isDigit (*q))
        {
            third = value;
            p = q;
        }
    }

    if (isDigit (*p) || second >= 60 || third >= 60)
        return {};

    TimecodePrefix result;
    result.label = juce::String (start, p);
    result.seconds = third >= 0 ? first * 3600.0 + second * 60.0 + third : first * 60.0 + second;

    p = skipSpaces (p);

    if (*p == ':' || *p == '-')
        p = skipSpaces (p + 1);

    result.rest = juce::String (p);
    return result;
}
