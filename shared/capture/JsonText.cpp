/*
 * Parses JSON text into a juce::var, typing numbers the way juce::JSON::parse does, while bounding
 * nesting depth and object members and replacing malformed UTF-8 with U+FFFD. parseJsonText runs
 * one JsonReader pass over the raw bytes. readTopLevel dispatches through readValue to readObject,
 * readArray, readString and readNumber, which share one cursor, one reused text buffer and one
 * sticky failed flag. A stop request polled through shouldStop ends the pass like any other
 * failure. jsonWholeNumber then turns a parsed int, int64 or integral double into an int64 within
 * the caller's bounds.
 */
#include "shared/capture/JsonText.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string>

namespace
{
    /** One pass of recursive descent over the UTF-8 bytes, bounded by maxJsonNesting; every failure
        (not JSON, too deep, too many members, asked to stop) ends the pass with failed set.
    */
    class JsonReader
    {
    public:
        // shouldStop is held by reference, so the callback passed in must outlive the reader;
        // nextStopCheck starting at begin makes the first keepGoing call poll it.
        JsonReader (const char* begin, const char* end, const std::function<bool()>& shouldStopToUse)
            : position (begin)
            , last (end)
            , shouldStop (shouldStopToUse)
            , nextStopCheck (begin)
        {
        }

        juce::var readTopLevel()
        {
            skipWhitespace();

            // Like juce::JSON::parse: an object or an array, and whatever follows it is not read.
            if (position == last || (*position != '{' && *position != '['))
                return {};

            // Entering at depth 0 puts the outermost container at depth 1, so at most
            // maxJsonNesting containers can be nested.
            auto value = readValue (0);
            // Any failure deep in the tree discards the partly built value, so a caller gets
            // either the whole result or a void var.
            return failed ? juce::var() : value;
        }

    private:
        juce::var fail()
        {
            // Callers check this flag after each child, because a void return is also a valid JSON
            // null.
            failed = true;
            return {};
        }

        void skipWhitespace()
        {
            // Bytes 9 through 13 cover tab, line feed, vertical tab, form feed and carriage
            // return.
            while (position != last && (*position == ' ' || (*position >= 9 && *position <= 13)))
                ++position;
        }

        bool keepGoing()
        {
            // The callback is polled only once the cursor has reached nextStopCheck, not on every
            // value.
            if (position < nextStopCheck)
                return true;

            // A poll at byte 0 schedules the next one jsonStopCheckBytes ahead, or at last when
            // fewer bytes remain.
            nextStopCheck = position + (juce::jmin ((size_t) (last - position), jsonStopCheckBytes));

            if (shouldStop != nullptr && shouldStop())
                failed = true;

            return ! failed;
        }

        // Only the literal's own bytes are compared; in [truex] the literal matches, and the x
        // then fails the array's separator check.
        bool matchWord (const char* word, size_t length)
        {
            if ((size_t) (last - position) < length || std::memcmp (position, word, length) != 0)
                return false;

            position += length;
            return true;
        }

        juce::var readValue (int depth)
        {
            skipWhitespace();

            // The stop check runs once per value, so a long string or number is read whole before
            // the next poll.
            if (position == last || ! keepGoing())
                return fail();

            switch (*position)
            {
                case '{':
                    // A container that would sit deeper than maxJsonNesting fails the whole parse.
                    return depth < maxJsonNesting ? readObject (depth + 1) : fail();
                case '[':
                    return depth < maxJsonNesting ? readArray (depth + 1) : fail();
                case '"':
                    // readString fills the reused text buffer, and the var is given its own
                    // juce::String decoded from those bytes.
                    return readString (text) ? juce::var (juce::String::fromUTF8 (text.data(), (int) text.size()))
                                             : fail();
                case 't':
                    return matchWord ("true", 4) ? juce::var (true) : fail();
                case 'f':
                    return matchWord ("false", 5) ? juce::var (false) : fail();
                case 'n':
                    return matchWord ("null", 4) ? juce::var() : fail();
                default:
                    // Any other byte, such as a stray letter, goes to readNumber, which fails when
                    // no digit follows the optional minus.
                    return readNumber();
            }
        }

        juce::var readArray (int depth)
        {
            ++position;
            juce::var result { juce::Array<juce::var>() };
            // elements refers into the array that result owns, so it stays valid as long as result
            // lives.
            auto& elements = *result.getArray();
            skipWhitespace();

            if (position != last && *position == ']')
            {
                ++position;
                return result;
            }

            for (;;)
            {
                // The value is added before failed is checked; a failed element only ever leads to
                // the void result.
                elements.add (readValue (depth));
                skipWhitespace();

                // A trailing comma fails as well: in [1,] the next readValue meets ] and
                // readNumber rejects it.
                if (failed || position == last)
                    return fail();

                // The post-increment consumes the separator, so position[-1] is the byte just
                // read.
                if (*position++ == ']')
                    return result;

                if (position[-1] != ',')
                    return fail();
            }
        }

        juce::var readObject (int depth)
        {
            ++position;
            auto* object = new juce::DynamicObject();
            // The var takes ownership of the object at once, so every early fail releases it.
            juce::var result (object);
            auto& properties = object->getProperties();
            skipWhitespace();

            if (position != last && *position == '}')
            {
                ++position;
                return result;
            }

            for (;;)
            {
                skipWhitespace();

                // A name must not be empty: a juce::Identifier cannot hold one.
                if (position == last || *position != '"' || ! readString (text) || text.empty() ||
                    properties.size() >= maxJsonObjectMembers)
                    return fail();

                const auto* name = text.data();
                const juce::Identifier identifier (juce::CharPointer_UTF8 (name),
                                                   juce::CharPointer_UTF8 (name + text.size()));
                skipWhitespace();

                if (position == last || *position++ != ':')
                    return fail();

                // set replaces an earlier member of the same name, so with duplicate names the
                // last value wins and the member limit counts distinct names only.
                properties.set (identifier, readValue (depth));
                skipWhitespace();

                if (failed || position == last)
                    return fail();

                // As in readArray, the separator is consumed here and checked through position[-1]
                // below.
                if (*position++ == '}')
                    return result;

                if (position[-1] != ',')
                    return fail();
            }
        }

        static int hexValue (char c)
        {
            if (c >= '0' && c <= '9')
                return c - '0';

            if (c >= 'a' && c <= 'f')
                return c - 'a' + 10;

            if (c >= 'A' && c <= 'F')
                return c - 'A' + 10;

            return -1;
        }

        /** The four hex digits of a \u escape, or -1. */
        int readHexQuad()
        {
            // Fewer than four bytes left gives -1 without reading past last.
            if (last - position < 4)
                return -1;

            auto value = 0;

            for (int i = 0; i < 4; ++i)
            {
                const auto digit = hexValue (*position++);

                if (digit < 0)
                    return -1;

                // For "00e9" the digits 0, 0, 14 and 9 accumulate to 233.
                value = value * 16 + digit;
            }

            return value;
        }

        // Encodes one code point in one to four bytes; 0xe9 becomes 0xc3 0xa9.
        static void appendUtf8 (std::string& out, juce::uint32 c)
        {
            if (c < 0x80)
            {
                out += (char) c;
            }
            else if (c < 0x800)
            {
                out += (char) (0xc0 | (c >> 6));
                out += (char) (0x80 | (c & 0x3f));
            }
            else if (c < 0x10000)
            {
                out += (char) (0xe0 | (c >> 12));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
            else
            {
                out += (char) (0xf0 | (c >> 18));
                out += (char) (0x80 | ((c >> 12) & 0x3f));
                out += (char) (0x80 | ((c >> 6) & 0x3f));
                out += (char) (0x80 | (c & 0x3f));
            }
        }

        static constexpr juce::uint32 replacementCharacter = 0xfffd;

        /** The length of the well-formed UTF-8 sequence that starts at bytes, or 0 (RFC 3629's table). */
        static size_t validSequenceLength (const unsigned char* bytes, size_t available)
        {
            // Leads 0x80 to 0xc1 and 0xf5 to 0xff give 0. The second-byte bounds refuse overlong
            // forms after 0xe0 and 0xf0, surrogates after 0xed, and code points above U+10FFFF
            // after 0xf4; a sequence cut short by the end of input also gives 0.
            const auto lead = bytes[0];
            const auto continuation = [&] (size_t i, unsigned char low = 0x80, unsigned char high = 0xbf)
            { return i < available && bytes[i] >= low && bytes[i] <= high; };

            if (lead >= 0xc2 && lead <= 0xdf)
                return continuation (1) ? 2 : 0;

            if (lead >= 0xe0 && lead <= 0xef)
            {
                const auto low = lead == 0xe0 ? 0xa0 : 0x80, high = lead == 0xed ? 0x9f : 0xbf;
                return continuation (1, (unsigned char) low, (unsigned char) high) && continuation (2) ? 3 : 0;
            }

            if (lead >= 0xf0 && lead <= 0xf4)
            {
                const auto low = lead == 0xf0 ? 0x90 : 0x80, high = lead == 0xf4 ? 0x8f : 0xbf;
                return continuation (1, (unsigned char) low, (unsigned char) high) && continuation (2) &&
                               continuation (3)
                           ? 4
                           : 0;
            }

            return 0;
        }

        /** Reads the string at position (its opening quote) into out as valid UTF-8. */
        bool readString (std::string& out)
        {
            out.clear();
            ++position;

            for (;;)
            {
                // Plain bytes are copied in runs; only quotes, escapes and non-ASCII stop a run.
                const auto* runStart = position;

                while (position != last && *position != '"' && *position != '\\' && (unsigned char) *position < 0x80)
                    ++position;

                out.append (runStart, (size_t) (position - runStart));

                // Reaching the end inside a string means it was never closed.
                if (position == last)
                    return false;

                const auto c = (unsigned char) *position;

                if (c == '"')
                {
                    ++position;
                    return true;
                }

                if (c >= 0x80)
                {
                    const auto length = validSequenceLength (reinterpret_cast<const unsigned char*> (position),
                                                             (size_t) (last - position));

                    if (length == 0)
                    {
                        // Only the lead byte is replaced and skipped, so the bytes after it are
                        // examined afresh: 0xc3 followed by 'A' gives U+FFFD and then A.
                        appendUtf8 (out, replacementCharacter);
                        ++position;
                    }
                    else
                    {
                        out.append (position, length);
                        position += length;
                    }

                    continue;
                }

                if (! readEscape (out))
                    return false;
            }
        }

        bool readEscape (std::string& out)
        {
            // position was on the backslash; the byte after it picks the escape.
            ++position;

            if (position == last)
                return false;

            switch (*position++)
            {
                case '"':
                    out += '"';
                    return true;
                case '\\':
                    out += '\\';
                    return true;
                case '/':
                    out += '/';
                    return true;
                case 'a':
                    out += '\a';
                    return true; // JUCE's own writer escapes the bell
                case 'b':
                    out += '\b';
                    return true;
                case 'f':
                    out += '\f';
                    return true;
                case 'n':
                    out += '\n';
                    return true;
                case 'r':
                    out += '\r';
                    return true;
                case 't':
                    out += '\t';
                    return true;
                case 'u':
                    break;
                default:
                    // Any other escape letter fails the string.
                    return false;
            }

            auto code = readHexQuad();

            // A juce::String ends at a zero character, so the text cannot hold one.
            if (code <= 0)
                return false;

            if (code >= 0xd800 && code <= 0xdbff && last - position >= 6 && position[0] == '\\' && position[1] == 'u')
            {
                const auto* afterHigh = position;
                position += 2;
                const auto low = readHexQuad();

                // When the second escape is no low surrogate, the cursor goes back so that escape
                // is read on its own, and the high surrogate becomes U+FFFD below.
                if (low >= 0xdc00 && low <= 0xdfff)
                    code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
                else
                    position = afterHigh;
            }

            // A surrogate left unpaired is written as U+FFFD.
            appendUtf8 (out, code >= 0xd800 && code <= 0xdfff ? replacementCharacter : (juce::uint32) code);
            return true;
        }

        static bool isDigit (char c) { return c >= '0' && c <= '9'; }

        const char* skipDigits (const char* p) const
        {
            while (p != last && isDigit (*p))
                ++p;

            return p;
        }

        juce::var readNumber()
        {
            // -?digits(.digits)?([eE][+-]?digits)?
            const auto* start = position;
            const auto negative = *position == '-';
            const auto* digits = negative ? position + 1 : position;
            const auto* digitsEnd = skipDigits (digits);

            // A lone minus, or a minus followed by a non-digit, fails.
            if (digitsEnd == digits)
                return fail();

            auto* end = digitsEnd;
            auto isInteger = true;

            if (end != last && *end == '.')
            {
                const auto* fractionEnd = skipDigits (end + 1);

                // A fraction needs at least one digit, so 1. fails.
                if (fractionEnd == end + 1)
                    return fail();

                end = fractionEnd;
                isInteger = false;
            }

            if (end != last && (*end == 'e' || *end == 'E'))
            {
                auto* exponent = end + 1;

                if (exponent != last && (*exponent == '+' || *exponent == '-'))
                    ++exponent;

                const auto* exponentEnd = skipDigits (exponent);

                // An exponent needs digits after its optional sign, so 1e and 1e+ fail.
                if (exponentEnd == exponent)
                    return fail();

                end = exponentEnd;
                isInteger = false;
            }

            // The cursor passes the number before it is converted, so a value that cannot be held
            // becomes null and parsing goes on.
            position = end;

            if (isInteger)
                return integerValue (digits, digitsEnd, negative);

            double value = 0.0;
            // Parsing from start includes the minus sign; the grammar checked above is one that
            // from_chars accepts in full.
            const auto converted = std::from_chars (start, end, value);

            // An out-of-range number such as 1e400 gives null, not a failure.
            if (converted.ec != std::errc() || converted.ptr != end || ! std::isfinite (value))
                return {};

            return value;
        }

        // As juce::JSON::parse types them: an int below 2^31 in magnitude, else an int64; beyond that, null.
        static juce::var integerValue (const char* digits, const char* end, bool negative)
        {
            juce::uint64 magnitude = 0;
            constexpr auto limit = (juce::uint64) std::numeric_limits<juce::int64>::max();

            for (auto* p = digits; p != end; ++p)
            {
                const auto digit = (juce::uint64) (*p - '0');

                // Stops before magnitude * 10 + digit could pass the int64 maximum, so
                // -9223372036854775808 gives null rather than wrapping.
                if (magnitude > (limit - digit) / 10)
                    return {};

                magnitude = magnitude * 10 + digit;
            }

            // A magnitude no greater than the int64 maximum negates without overflow.
            const auto value = negative ? -(juce::int64) magnitude : (juce::int64) magnitude;

            // A magnitude of 2^31 or more stays int64: 2147483647 is an int, while 2147483648 and
            // -2147483648 are int64.
            if (magnitude >> 31 != 0)
                return value;

            return (int) value;
        }

        const char* position;
        const char* const last;
        const std::function<bool()>& shouldStop;
        const char* nextStopCheck;
        // One buffer is reused across strings; each readString clears it first.
        std::string text;
        // Sticky: once set, every loop unwinds and readTopLevel returns void.
        bool failed = false;
    };
} // namespace

juce::var parseJsonText (const juce::String& text, const std::function<bool()>& shouldStop)
{
    // The bytes as they are: JUCE's own byte count decodes the text and would end it at a byte that is no UTF-8.
    const auto* bytes = text.toRawUTF8();
    // The end is the first zero byte, which for a juce::String is its terminator.
    return JsonReader (bytes, bytes + std::strlen (bytes), shouldStop).readTopLevel();
}

std::optional<juce::int64> jsonWholeNumber (const juce::var& value, juce::int64 lowest, juce::int64 highest)
{
    std::optional<juce::int64> whole;

    if (value.isInt() || value.isInt64())
    {
        // int and int64 vars are taken as they are; only the range check below applies to them.
        whole = (juce::int64) value;
    }
    else if (value.isDouble())
    {
        // 2^63 is exactly representable; every double below it in magnitude converts without overflow.
        constexpr auto limit = 9223372036854775808.0;
        const auto number = (double) value;

        // A double must be finite, integral and within [-2^63, 2^63): 3.0 gives 3, while 3.5, NaN
        // and 1e19 give nothing.
        if (std::isfinite (number) && number >= -limit && number < limit && number == std::floor (number))
            whole = (juce::int64) number;
    }

    // Both bounds are inclusive, and anything outside them, or any other var type, gives nothing.
    if (whole.has_value() && *whole >= lowest && *whole <= highest)
        return whole;

    return std::nullopt;
}
