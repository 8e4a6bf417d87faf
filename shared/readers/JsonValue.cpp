/*
 * Answers queries on one node of a shared Tree. A container's span gives the offset and count of
 * its children in the tree's nodes, and a text's span or a member's name gives its bytes in the
 * tree's characters. Each query first checks the node's kind, so a missing value (a null node) or
 * a value of another kind answers empty or nullopt.
 */
#include "shared/readers/JsonValue.h"

#include <cmath>

// node must point into tree's nodes; the shared tree keeps it alive.
JsonValue::JsonValue (std::shared_ptr<const Tree> treeToShare, const Tree::Node* nodeToUse)
    : tree (std::move (treeToShare))
    , node (nodeToUse)
{
}

JsonValue JsonValue::operator[] (std::string_view memberName) const
{
    if (! isObject())
        return {};

    // Objects hold at most JsonReader::maxObjectMembers members, so a search is short; from the end, so
    // that a repeated name gives its last value.
    const auto* first = tree->nodes.data() + node->payload.span.offset;

    for (auto index = (int) node->payload.span.length - 1; index >= 0; --index)
    {
        const auto& member = first[index];

        // Names compare byte for byte with memberName's UTF-8, with no case folding or
        // normalisation.
        if (std::string_view (tree->characters.data() + member.nameOffset, member.nameLength) == memberName)
            return { tree, &member };
    }

    return {};
}

JsonValue JsonValue::operator[] (int index) const
{
    // Serves objects too, so members come by position in the text's order; the child sits at the
    // span's offset plus index.
    if (! isContainer() || index < 0 || index >= (int) node->payload.span.length)
        return {};

    return { tree, tree->nodes.data() + node->payload.span.offset + index };
}

int JsonValue::size() const noexcept
{
    return isContainer() ? (int) node->payload.span.length : 0;
}

juce::String JsonValue::getMemberName (int index) const
{
    if (! isObject() || index < 0 || index >= (int) node->payload.span.length)
        return {};

    const auto& member = tree->nodes[node->payload.span.offset + (size_t) index];
    // The name's bytes come from the characters at the member's own nameOffset.
    return juce::String::fromUTF8 (tree->characters.data() + member.nameOffset, (int) member.nameLength);
}

std::string_view JsonValue::textBytes() const noexcept
{
    if (! isString())
        return {};

    // The view points into the shared characters, so it lasts only while some value still holds
    // the tree.
    return { tree->characters.data() + node->payload.span.offset, node->payload.span.length };
}

std::optional<juce::String> JsonValue::text() const
{
    if (! isString())
        return std::nullopt;

    const auto bytes = textBytes();
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::String JsonValue::textOr (const juce::String& fallback) const
{
    return text().value_or (fallback);
}

std::optional<bool> JsonValue::boolean() const noexcept
{
    if (! isBool())
        return std::nullopt;

    return node->payload.flag;
}

std::optional<double> JsonValue::number() const noexcept
{
    // Integers beyond 2^53 round to the nearest double.
    if (is (Tree::Kind::integer))
        return (double) node->payload.integer;

    if (is (Tree::Kind::real))
        return node->payload.real;

    return std::nullopt;
}

std::optional<juce::int64> JsonValue::wholeNumber (juce::int64 lowest, juce::int64 highest) const noexcept
{
    std::optional<juce::int64> whole;

    if (is (Tree::Kind::integer))
    {
        whole = node->payload.integer;
    }
    else if (is (Tree::Kind::real))
    {
        // 2^63 is exactly representable; every double below it in magnitude converts without overflow.
        constexpr auto limit = 9223372036854775808.0;
        const auto number = node->payload.real;

        // Fractions fail the floor test; -2^63 passes as the int64 minimum, while 2^63 itself is
        // excluded. For example, 3.0 gives 3, while 2.5 and 1e19 give nullopt.
        if (std::isfinite (number) && number >= -limit && number < limit && number == std::floor (number))
            whole = (juce::int64) number;
    }

    // Integers and converted doubles alike must lie within lowest..highest; wholeNumber (0, 100)
    // on 250 gives nullopt.
    if (whole.has_value() && *whole >= lowest && *whole <= highest)
        return whole;

    return std::nullopt;
}
