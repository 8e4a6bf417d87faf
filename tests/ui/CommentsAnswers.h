/*
 * Builds comment-list answers as raw JSON text for the fake service. `comment` writes one comment
 * object with its replies nested as already-built comment strings. `answer` joins comments into
 * the result object that carries the version number.
 */
#pragma once

#include <juce_core/juce_core.h>

#include <initializer_list>

/** "pluginListComments" answers of the fake service, as the service sends them. */
namespace CommentsAnswers
{
    inline juce::String comment (const juce::String& text, const juce::String& userName, juce::int64 dateCreated,
                                 const juce::String& picture = {}, std::initializer_list<juce::String> replies = {},
                                 bool deletedUser = false)
    {
        juce::StringArray replyTexts;

        for (const auto& reply : replies)
            replyTexts.add (reply);

        auto object = std::make_unique<juce::DynamicObject>();
        object->setProperty ("text", text);
        object->setProperty ("userName", userName);
        object->setProperty ("profilePicture", picture);
        object->setProperty ("deletedUser", deletedUser);
        object->setProperty ("dateCreated", dateCreated);
        // The object is serialised on one line, then its closing brace is dropped so the replies
        // array, which `DynamicObject` cannot hold as raw text, can be added as prebuilt JSON.
        const auto head = juce::JSON::toString (juce::var (object.release()), true);
        return head.dropLastCharacters (1) + R"(,"replies":[)" + replyTexts.joinIntoString (",") + "]}";
    }

    /** The whole answer: {"result": {"versionNumber": n, "comments": [...]}}. */
    inline juce::String answer (int versionNumber, std::initializer_list<juce::String> comments)
    {
        juce::StringArray texts;

        for (const auto& c : comments)
            texts.add (c);

        // The comments are inserted as raw text, so each must already be valid JSON, as `comment`
        // makes it.
        return R"({"result":{"versionNumber":)" + juce::String (versionNumber) + R"(,"comments":[)" +
               texts.joinIntoString (",") + "]}}";
    }
} // namespace CommentsAnswers
