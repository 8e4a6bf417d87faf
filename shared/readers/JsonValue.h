#pragma once

#include <juce_core/juce_core.h>

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

/** One value of a JSON text read by JsonReader, or a missing one: the answer to a member or element
    that is not there. Every query of a missing value, or of a value of another type than the one
    asked for, answers "missing" (nullopt, an empty value, a size of 0), so that a reader checks the type
    of every member it uses in the one call that reads it.

    A value shares its document, which no one changes: values may be copied freely and read from any
    thread, and the document lives as long as any value of it. Member names never become juce::Identifiers.
*/
class JsonValue
{
public:
    /** The tree a JsonReader builds: nodes whose children lie next to each other, texts in one block. */
    struct Tree
    {
        enum class Kind : juce::uint8
        {
            null,
            boolean,
            integer,
            real,
            text,
            array,
            object
        };

        /** 16 bytes: a member's name, the kind, and what the kind holds. */
        struct Node
        {
            juce::uint32 nameOffset = 0; // the member's name, for the members of an object
            juce::uint32 nameLength : 28 = 0;
            juce::uint32 kindBits : 4 = 0;

            union Payload
            {
                juce::int64 integer;
                double real;
                bool flag;

                struct Span
                {
                    juce::uint32 offset, length; // a text's characters, or a container's children
                } span;
            } payload {};

            Kind kind() const noexcept { return (Kind) kindBits; }
            void setKind (Kind newKind) noexcept { kindBits = (juce::uint32) newKind; }
        };

        std::vector<Node> nodes;
        std::string characters;
    };

    /** A missing value. */
    JsonValue() = default;

    JsonValue (std::shared_ptr<const Tree> tree, const Tree::Node* node);

    bool exists() const noexcept { return node != nullptr; }
    bool isNull() const noexcept { return is (Tree::Kind::null); }
    bool isBool() const noexcept { return is (Tree::Kind::boolean); }
    bool isNumber() const noexcept { return is (Tree::Kind::integer) || is (Tree::Kind::real); }

    /** A number written without fraction or exponent that a 64-bit integer holds. */
    bool isInteger() const noexcept { return is (Tree::Kind::integer); }
    bool isString() const noexcept { return is (Tree::Kind::text); }
    bool isArray() const noexcept { return is (Tree::Kind::array); }
    bool isObject() const noexcept { return is (Tree::Kind::object); }

    /** The member of an object of that name (the last one, when the text repeats a name, as JUCE's parser
        keeps it); missing when there is none or this is no object.
    */
    JsonValue operator[] (std::string_view memberName) const;

    /** The element of an array, or the member of an object in the text's order; missing out of range. */
    JsonValue operator[] (int index) const;

    /** The number of elements of an array or members of an object; 0 for anything else. */
    int size() const noexcept;

    /** The name of an object's member in the text's order; empty out of range or for anything else. */
    juce::String getMemberName (int index) const;

    /** A text as it is; nullopt for anything else. */
    std::optional<juce::String> text() const;

    /** A text's UTF-8 bytes, valid as long as the value; empty for anything else. */
    std::string_view textBytes() const noexcept;

    /** A boolean; nullopt for anything else. */
    std::optional<bool> boolean() const noexcept;

    /** Any number as a double; nullopt for anything else. */
    std::optional<double> number() const noexcept;

    /** The whole number a number holds (an integer, or a double without a fraction) when it lies within
        lowest..highest; nullopt for anything else, so that no figure from outside reaches a cast or a sum
        that it would overflow.
    */
    std::optional<juce::int64>
    wholeNumber (juce::int64 lowest = std::numeric_limits<juce::int64>::min(),
                 juce::int64 highest = std::numeric_limits<juce::int64>::max()) const noexcept;

    /** The text, or fallback when this is no text. */
    juce::String textOr (const juce::String& fallback = {}) const;

    /** Iterates over an array's elements; nothing for anything else (an object's members included, so
        that an object where a list belongs reads as an empty list).
    */
    class Iterator
    {
    public:
        Iterator (const JsonValue& ownerToUse, int indexToUse)
            : owner (ownerToUse)
            , index (indexToUse)
        {
        }
        JsonValue operator*() const { return owner[index]; }
        Iterator& operator++() noexcept
        {
            ++index;
            return *this;
        }
        bool operator!= (const Iterator& other) const noexcept { return index != other.index; }

    private:
        const JsonValue& owner;
        int index;
    };

    Iterator begin() const noexcept { return { *this, 0 }; }
    Iterator end() const noexcept { return { *this, isArray() ? size() : 0 }; }

private:
    bool is (Tree::Kind kind) const noexcept { return node != nullptr && node->kind() == kind; }
    bool isContainer() const noexcept { return isArray() || isObject(); }

    std::shared_ptr<const Tree> tree;
    const Tree::Node* node = nullptr;
};
