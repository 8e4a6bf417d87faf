#include "shared/readers/JsonEscapes.h"

#include <cstring>

namespace JsonEscapes
{
    namespace
    {
        constexpr size_t escapeLength = 6; // \uXXXX

        /** The UTF-16 unit of a \uXXXX escape at the position, or -1 when there is none. */
        int escapedUnit (const char* bytes, size_t size, size_t position)
        {
            // The position > size test comes first so that size - position cannot wrap; fewer than
            // six bytes left means there is no escape.
            if (position > size || size - position < escapeLength || bytes[position] != '\\' ||
                bytes[position + 1] != 'u')
                return -1;

            int unit = 0;

            for (size_t index = position + 2; index < position + escapeLength; ++index)
            {
                const auto digit = bytes[index];
                int value = -1;

                if (digit >= '0' && digit <= '9')
                    value = digit - '0';
                else if (digit >= 'a' && digit <= 'f')
                    value = digit - 'a' + 10;
                else if (digit >= 'A' && digit <= 'F')
                    value = digit - 'A' + 10;

                if (value < 0)
                    return -1;

                unit = unit * 16 + value;
            }

            return unit;
        }

        bool isHighSurrogate (int unit)
        {
            return unit >= 0xd800 && unit <= 0xdbff;
        }
        bool isLowSurrogate (int unit)
        {
            return unit >= 0xdc00 && unit <= 0xdfff;
        }
    } // namespace

    std::optional<std::string> withLoneSurrogatesReplaced (const char* bytes, size_t size)
    {
        std::optional<std::string> replaced;
        size_t position = 0;

        // A backslash outside a text makes the JSON invalid whatever follows, so escapes are found without
        // knowing where texts begin; "\\" is one escape and never starts another.
        while (position < size)
        {
            const auto* backslash = static_cast<const char*> (std::memchr (bytes + position, '\\', size - position));

            if (backslash == nullptr)
                break;

            position = (size_t) (backslash - bytes);
            const auto unit = escapedUnit (bytes, size, position);

            if (unit < 0)
            {
                position += 2;
                continue;
            }

            if (isHighSurrogate (unit) && isLowSurrogate (escapedUnit (bytes, size, position + escapeLength)))
            {
                position += 2 * escapeLength;
                continue;
            }

            if (isHighSurrogate (unit) || isLowSurrogate (unit))
            {
                if (! replaced.has_value())
                    replaced.emplace (bytes, size);

                replaced->replace (position, escapeLength, "\\ufffd");
            }

            position += escapeLength;
        }

        return replaced;
    }
} // namespace JsonEscapes
