/*
 * Reads JSON bytes into one shared, unchanging JsonValue tree. read checks the size and an early
 * stop, replaces lone surrogate escapes, skips leading space and requires an object or array, then
 * drives nlohmann's sax_parse over CheckedIterators with a TreeBuilder as the handler. The
 * iterator asks the shared StopCheck every stopCheckBytes and, once told to stop, jumps to the
 * end, which the parser takes as the end of the text; read then checks check.stopped so that a cut
 * text never counts as a result. TreeBuilder keeps finished values on a pending stack and, as each
 * container closes, moves its children next to each other into the tree's nodes.
 */
#include "shared/readers/JsonReader.h"

#include "shared/readers/JsonEscapes.h"

#include <nlohmann/json.hpp>

#include <cstring>
#include <iterator>

namespace JsonReader
{
    namespace
    {
        /** Asks shouldStop every stopCheckBytes of text; once it says yes, the text ends there, so the
            parser stops at the next character it asks for.
        */
        struct StopCheck
        {
            // A reference, so the caller's function must outlive the check; in read it is read's
            // own parameter.
            const std::function<bool()>& shouldStop;
            bool stopped = false;

            bool askNow()
            {
                // Sticky: once shouldStop has said yes it is not asked again, and an empty
                // function never stops the reading.
                stopped = stopped || (shouldStop != nullptr && shouldStop());
                return stopped;
            }
        };

        class CheckedIterator
        {
        public:
            using iterator_category = std::input_iterator_tag;
            using value_type = char;
            using difference_type = std::ptrdiff_t;
            using pointer = const char*;
            using reference = const char&;

            CheckedIterator (const char* textToUse, size_t positionToUse, size_t endToUse, StopCheck* checkToUse)
                : text (textToUse)
                , position (positionToUse)
                , end (endToUse)
                , nextCheck (positionToUse + stopCheckBytes)
                , check (checkToUse)
            {
            }

            reference operator*() const noexcept { return text[position]; }

            CheckedIterator& operator++()
            {
                // The iterator moves one byte at a time, so position meets nextCheck exactly once
                // per stopCheckBytes; moving it to end makes it equal to the end iterator, which
                // the parser takes as the end of the text.
                if (++position == nextCheck)
                {
                    nextCheck += stopCheckBytes;

                    if (check != nullptr && check->askNow())
                        position = end;
                }

                return *this;
            }

            // Only positions are compared, so the end iterator, built without a check, equals any
            // iterator moved to the same end.
            bool operator== (const CheckedIterator& other) const noexcept { return position == other.position; }
            bool operator!= (const CheckedIterator& other) const noexcept { return position != other.position; }

        private:
            const char* text;
            // The first check counts from where the reading starts, which may be far into the text.
            size_t position, end, nextCheck;
            StopCheck* check;
        };

        /** nlohmann/json's SAX interface: builds the tree bottom-up, the children of each container
            gathered on a stack until it closes and then moved next to each other into the tree.
        */
        class TreeBuilder
        {
        public:
            using Tree = JsonValue::Tree;
            using Json = nlohmann::json;

            explicit TreeBuilder (size_t textBytes)
            {
                // Texts and names never take more room than the text they came from, and answers hold a
                // value in every 8 bytes or more: the tree rarely moves while it grows.
                tree->characters.reserve (textBytes);
                tree->nodes.reserve (textBytes / 8 + 1);
            }

            // A default node has kindBits 0, which is Kind::null, and an empty payload.
            bool null() { return add ({}); }

            bool boolean (bool value)
            {
                Tree::Node node;
                node.setKind (Tree::Kind::boolean);
                node.payload.flag = value;
                return add (node);
            }

            bool number_integer (Json::number_integer_t value)
            {
                Tree::Node node;
                node.setKind (Tree::Kind::integer);
                node.payload.integer = value;
                return add (node);
            }

            bool number_unsigned (Json::number_unsigned_t value)
            {
                // Values up to the int64 maximum stay integers; larger ones become doubles and
                // lose their last digits, e.g. 18446744073709551615 reads as about
                // 1.8446744073709552e19, which wholeNumber then refuses as out of range.
                if (value <= (Json::number_unsigned_t) std::numeric_limits<juce::int64>::max())
                    return number_integer ((juce::int64) value);

                Tree::Node node;
                node.setKind (Tree::Kind::real);
                node.payload.real = (double) value;
                return add (node);
            }

            bool number_float (Json::number_float_t value, const Json::string_t&)
            {
                Tree::Node node;
                node.setKind (Tree::Kind::real);
                node.payload.real = value;
                return add (node);
            }

            bool string (Json::string_t& value)
            {
                Tree::Node node;
                node.setKind (Tree::Kind::text);
                // The offset is taken before the text is appended, so it is where the text starts
                // in characters; the 32-bit casts hold because no text exceeds maxTextBytes.
                node.payload.span = { (juce::uint32) tree->characters.size(), (juce::uint32) value.size() };
                tree->characters += value;
                return add (node);
            }

            // Returning false from any handler makes sax_parse stop and report failure, so read
            // gives a missing value.
            bool binary (Json::binary_t&) { return false; }

            bool start_object (std::size_t) { return open(); }
            bool start_array (std::size_t) { return open(); }
            bool end_object() { return close (Tree::Kind::object); }
            bool end_array() { return close (Tree::Kind::array); }

            bool key (Json::string_t& name)
            {
                // Counts the members of the innermost open container, which the key belongs to;
                // the 1025th key aborts the reading.
                if (++containers.back().members > maxObjectMembers)
                    return false;

                // The name waits in nameOffset and nameLength until the value that follows takes
                // it in add or open.
                nameOffset = (juce::uint32) tree->characters.size();
                nameLength = (juce::uint32) name.size();
                tree->characters += name;
                return true;
            }

            bool parse_error (std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

            /** The top-level value, once the text has been read. */
            JsonValue takeRoot()
            {
                // Anything but one finished value with no container left open reads as missing.
                // Call this once: it gives the tree away.
                if (pending.size() != 1 || ! containers.empty())
                    return {};

                // The root goes in last, after all its descendants; children are found by offset
                // rather than by pointer, and the tree is not changed afterwards, so root stays
                // valid.
                tree->nodes.push_back (pending.front());
                const auto* root = &tree->nodes.back();
                return { std::shared_ptr<const Tree> (std::move (tree)), root };
            }

        private:
            // firstChild is where the container's children start in pending; the name is the
            // container's own, saved in open because its members' keys overwrite nameOffset and
            // nameLength.
            struct OpenContainer
            {
                size_t firstChild;
                juce::uint32 nameOffset, nameLength;
                int members;
            };

            bool add (Tree::Node node)
            {
                // Each value takes the pending name and clears it, so array elements and the root
                // get an empty name.
                node.nameOffset = nameOffset;
                node.nameLength = nameLength;
                nameOffset = nameLength = 0;
                pending.push_back (node);
                return true;
            }

            bool open()
            {
                // At most maxNesting containers are open at once; one more aborts the reading.
                if ((int) containers.size() >= maxNesting)
                    return false;

                containers.push_back ({ pending.size(), nameOffset, nameLength, 0 });
                nameOffset = nameLength = 0;
                return true;
            }

            bool close (Tree::Kind kind)
            {
                // For [1,[2,3]]: closing the inner array moves 2 and 3 to nodes 0..1 and leaves
                // pending [1, array(0,2)]; closing the outer moves those to nodes 2..3 and leaves
                // pending [array(2,2)], which takeRoot places at node 4. Deeper children come
                // first, and siblings always lie side by side.
                const auto container = containers.back();
                containers.pop_back();

                Tree::Node node;
                node.setKind (kind);
                node.payload.span = { (juce::uint32) tree->nodes.size(),
                                      (juce::uint32) (pending.size() - container.firstChild) };
                tree->nodes.insert (tree->nodes.end(), pending.begin() + (std::ptrdiff_t) container.firstChild,
                                    pending.end());
                pending.resize (container.firstChild);

                nameOffset = container.nameOffset;
                nameLength = container.nameLength;
                return add (node);
            }

            std::unique_ptr<Tree> tree = std::make_unique<Tree>();
            std::vector<Tree::Node> pending;
            std::vector<OpenContainer> containers;
            juce::uint32 nameOffset = 0, nameLength = 0;
        };
    } // namespace

    JsonValue read (const char* bytes, size_t size, const std::function<bool()>& shouldStop)
    {
        StopCheck check { shouldStop };

        if (size > maxTextBytes || check.askNow())
            return {};

        // Half an emoji reads as the replacement character, as JUCE's own reader read it.
        const auto repaired = JsonEscapes::withLoneSurrogatesReplaced (bytes, size);

        // repaired lives until read returns, so bytes stays valid for the whole parse.
        if (repaired.has_value())
            bytes = repaired->data();

        // Like juce::JSON::parse: an object or an array at the top.
        size_t start = 0;

        while (start < size &&
               (bytes[start] == ' ' || bytes[start] == '\t' || bytes[start] == '\n' || bytes[start] == '\r'))
        {
            // A long run of leading space is also checked every stopCheckBytes.
            if (++start % stopCheckBytes == 0 && check.askNow())
                return {};
        }

        // An empty or all-space text, or a number, text or literal at the top, reads as missing.
        if (start == size || (bytes[start] != '{' && bytes[start] != '['))
            return {};

        TreeBuilder builder (size);
        // The begin iterator carries the check, and the end one never moves. The last argument
        // turns off strict mode, so the parser stops after the first value and ignores whatever
        // follows.
        const auto read = nlohmann::json::sax_parse (CheckedIterator (bytes, start, size, &check),
                                                     CheckedIterator (bytes, size, size, nullptr), &builder,
                                                     nlohmann::json::input_format_t::json, false);

        // When the stop cut the text, the parser may fail or finish a value early; either way the
        // reading counts as stopped.
        if (! read || check.stopped)
            return {};

        return builder.takeRoot();
    }

    JsonValue read (const juce::MemoryBlock& bytes, const std::function<bool()>& shouldStop)
    {
        return read (static_cast<const char*> (bytes.getData()), bytes.getSize(), shouldStop);
    }

    JsonValue read (const juce::String& text, const std::function<bool()>& shouldStop)
    {
        const auto* bytes = text.toRawUTF8();
        // strlen takes the length from the terminating NUL of the UTF-8 copy.
        return read (bytes, std::strlen (bytes), shouldStop);
    }

    JsonValue readFile (const juce::File& file, juce::int64 maxBytes)
    {
        // The size is checked before loading and again after, since the file can change between
        // the two; read still applies maxTextBytes and is never asked to stop.
        if (! file.existsAsFile() || file.getSize() > maxBytes)
            return {};

        juce::MemoryBlock bytes;

        if (! file.loadFileAsData (bytes) || (juce::int64) bytes.getSize() > maxBytes)
            return {};

        return read (bytes);
    }
} // namespace JsonReader
