#include "shared/readers/StateXmlReader.h"

#include <cstring>
#include <optional>

namespace
{
    // JUCE's binary XML layout: "VC2!", a 32-bit little-endian length, the UTF-8 text, a NUL.
    constexpr juce::uint32 blobMagic = 0x21324356;
    constexpr int blobHeaderSize = 8;

    /** The text of a blob up to its first NUL, as bytes; empty when the header is wrong. */
    juce::MemoryBlock textBytesOf (const void* data, int sizeInBytes)
    {
        if (data == nullptr || sizeInBytes <= blobHeaderSize || juce::ByteOrder::littleEndianInt (data) != blobMagic)
            return {};

        const auto storedLength = (int) juce::ByteOrder::littleEndianInt (juce::addBytesToPointer (data, 4));

        if (storedLength <= 0)
            return {};

        // A host may hand over less than the length claims; what it did hand over is what there is.
        const auto* text = static_cast<const char*> (data) + blobHeaderSize;
        const auto length = juce::jmin (sizeInBytes - blobHeaderSize, storedLength);
        const auto* end = static_cast<const char*> (std::memchr (text, 0, (size_t) length));
        return juce::MemoryBlock (text, end != nullptr ? (size_t) (end - text) : (size_t) length);
    }

    /** The text, when its bytes are valid UTF-8: JUCE reads them back to exactly the same bytes only then
        (an over-long or cut-off sequence would not survive), and never past their end once its own check
        has passed them.
    */
    std::optional<juce::String> decodeUtf8 (const juce::MemoryBlock& bytes)
    {
        const auto* text = static_cast<const char*> (bytes.getData());
        const auto size = (int) bytes.getSize();

        // Bytes that no UTF-8 sequence holds, including the leads of sequences longer than four bytes.
        for (int index = 0; index < size; ++index)
            if (const auto byte = (juce::uint8) text[index]; byte == 0xc0 || byte == 0xc1 || byte >= 0xf5)
                return std::nullopt;

        if (! juce::CharPointer_UTF8::isValidString (text, size))
            return std::nullopt;

        const juce::String decoded (juce::CharPointer_UTF8 (text), juce::CharPointer_UTF8 (text + size));

        if (decoded.getNumBytesAsUTF8() != (size_t) size || std::memcmp (decoded.toRawUTF8(), text, (size_t) size) != 0)
            return std::nullopt;

        // Halves of UTF-16 pairs are no characters, though JUCE carries them through.
        for (auto character = decoded.getCharPointer(); ! character.isEmpty();)
            if (const auto codePoint = character.getAndAdvance(); codePoint >= 0xd800 && codePoint <= 0xdfff)
                return std::nullopt;

        return decoded;
    }

    bool isSpace (juce::juce_wchar character)
    {
        return character == ' ' || character == '\t' || character == '\r' || character == '\n';
    }

    // The characters JUCE's parser takes into a name, so that a name ends where it thinks it does.
    bool isNameCharacter (juce::juce_wchar character)
    {
        return juce::CharacterFunctions::isLetterOrDigit (character) || character == '_' || character == '-' ||
               character == ':' || character == '.';
    }

    /** Walks the text by code points, decoded as JUCE's parser decodes them. */
    class Scanner
    {
    public:
        explicit Scanner (const juce::String& text)
            : position (text.getCharPointer())
        {
        }

        bool atEnd() const { return position.isEmpty(); }

        void skipSpace()
        {
            while (isSpace (*position))
                ++position;
        }

        bool skipRequiredSpace()
        {
            if (! isSpace (*position))
                return false;

            skipSpace();
            return true;
        }

        bool skip (const char* literal)
        {
            auto next = position;

            for (; *literal != 0; ++literal, ++next)
                if (*next != (juce::juce_wchar) (juce::uint8) *literal)
                    return false;

            position = next;
            return true;
        }

        bool nextIs (juce::juce_wchar character) const { return *position == character; }

        juce::String readName()
        {
            const auto start = position;

            while (isNameCharacter (*position))
                ++position;

            return { start, position };
        }

        /** `= "value"` with either quote; plainOnly allows letters, digits and ".-_" alone (a declaration). */
        bool skipAssignedValue (bool plainOnly)
        {
            skipSpace();

            if (! skip ("="))
                return false;

            skipSpace();
            const auto quote = *position;

            if (quote != '"' && quote != '\'')
                return false;

            for (++position; *position != quote; ++position)
            {
                const auto character = *position;

                if (plainOnly && ! (juce::CharacterFunctions::isLetterOrDigit (character) || character == '.' ||
                                    character == '-' || character == '_'))
                    return false;

                if (character == 0 || character == '<' || (character < 0x20 && ! isSpace (character)))
                    return false;

                if (character == '&' && ! skipEntity())
                    return false;
            }

            ++position;
            return true;
        }

    private:
        // Only the entities our writer uses: the five named ones and character numbers of real characters.
        bool skipEntity()
        {
            auto next = position + 1;

            for (const auto* name : { "amp;", "quot;", "apos;", "lt;", "gt;" })
            {
                auto candidate = next;
                const auto* letter = name;

                for (; *letter != 0 && *candidate == (juce::juce_wchar) *letter; ++letter, ++candidate)
                {
                }

                if (*letter == 0)
                {
                    position = candidate - 1;
                    return true;
                }
            }

            if (*next != '#')
                return false;

            ++next;
            const bool hexadecimal = *next == 'x' || *next == 'X';
            const auto base = hexadecimal ? 16 : 10;
            const auto maximumDigits = hexadecimal ? 6 : 7;

            if (hexadecimal)
                ++next;

            juce::int64 value = 0;
            int digits = 0;

            for (; *next != ';'; ++next)
            {
                const auto digit = juce::CharacterFunctions::getHexDigitValue (*next);

                if (digit < 0 || digit >= base || ++digits > maximumDigits)
                    return false;

                value = value * base + digit;
            }

            if (digits == 0 || value <= 0 || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff))
                return false;

            position = next;
            return true;
        }

        juce::CharPointer_UTF8 position;
    };
} // namespace

StateXmlReader::StateXmlReader (juce::String elementNameToRead, juce::StringArray attributeNamesToRead)
    : elementName (std::move (elementNameToRead))
    , attributeNames (std::move (attributeNamesToRead))
{
}

std::unique_ptr<juce::XmlElement> StateXmlReader::read (const void* data, int sizeInBytes) const
{
    const auto bytes = textBytesOf (data, sizeInBytes);

    if (bytes.isEmpty() || bytes.getSize() > (size_t) maximumTextBytes)
        return {};

    const auto text = decodeUtf8 (bytes);

    if (! text.has_value() || ! hasOurShape (*text))
        return {};

    auto xml = juce::parseXML (*text);

    if (xml == nullptr || ! xml->hasTagName (elementName))
        return {};

    return xml;
}

// [<?xml version="1.0" encoding="UTF-8"?>] <Name attribute="value" .../> or <Name ...></Name>, with space
// between the parts where XML allows it.
bool StateXmlReader::hasOurShape (const juce::String& text) const
{
    Scanner scanner (text);
    scanner.skipSpace();

    if (scanner.skip ("<?xml"))
    {
        while (scanner.skipRequiredSpace() && ! scanner.nextIs ('?'))
        {
            const auto name = scanner.readName();

            if ((name != "version" && name != "encoding" && name != "standalone") || ! scanner.skipAssignedValue (true))
                return false;
        }

        if (! scanner.skip ("?>"))
            return false;

        scanner.skipSpace();
    }

    if (! scanner.skip ("<") || scanner.readName() != elementName)
        return false;

    juce::StringArray seen;

    while (scanner.skipRequiredSpace() && ! scanner.nextIs ('/') && ! scanner.nextIs ('>'))
    {
        const auto name = scanner.readName();

        if (! attributeNames.contains (name) || seen.contains (name) || ! scanner.skipAssignedValue (false))
            return false;

        seen.add (name);
    }

    if (! scanner.skip ("/>"))
    {
        if (! scanner.skip (">"))
            return false;

        scanner.skipSpace();

        if (! scanner.skip ("</") || scanner.readName() != elementName)
            return false;

        scanner.skipSpace();

        if (! scanner.skip (">"))
            return false;
    }

    scanner.skipSpace();
    return scanner.atEnd();
}
