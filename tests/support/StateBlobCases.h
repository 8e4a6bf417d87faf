#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** Plug-in state blobs for both plug-ins' restore tests: what a corrupt or hostile project may hand to
    setStateInformation, and the shapes of our own saved state that must keep restoring.
*/
namespace StateBlobCases
{
    struct Case
    {
        const char* description;
        juce::MemoryBlock blob;
    };

    /** JUCE's binary XML layout around text bytes: "VC2!", their length, the bytes, a NUL. */
    inline juce::MemoryBlock blobAround (const void* bytes, size_t size)
    {
        juce::MemoryOutputStream out;
        out.write ("VC2!", 4);
        out.writeInt ((int) size);
        out.write (bytes, size);
        out.writeByte (0);
        return out.getMemoryBlock();
    }

    inline juce::MemoryBlock blobAround (const juce::String& text)
    {
        return blobAround (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }

    /** The value that every restoring case holds in its text attribute. */
    inline juce::String restoredText()
    {
        return juce::String (juce::CharPointer_UTF8 ("Bj\xc3\xb6rk & \"Friends\" <live>"));
    }

    /** Our element with the text attribute set to restoredText(), written in each way that must restore.
        otherAttributes (such as a server) go into every one.
    */
    inline std::vector<Case> restoring (const juce::String& element, const juce::String& textAttribute,
                                        const juce::String& otherAttributes)
    {
        const auto escaped = "Bj&#246;rk &amp; &quot;Friends&quot; &lt;live&gt;";

        // As a state saved before is: JUCE's writer puts a space after the declaration.
        const auto saved = "<?xml version=\"1.0\" encoding=\"UTF-8\"?> <" + element + " " + textAttribute + "=\"" +
                           escaped + "\" " + otherAttributes + "/>";

        // The host hands over less than the length claims, not even the NUL.
        auto cutShort = blobAround (saved);
        cutShort.setSize (cutShort.getSize() - 1);
        cutShort[4] = cutShort[5] = cutShort[6] = (char) 0xff;
        cutShort[7] = 0x7f;

        return {
            { "as saved", blobAround (saved) },
            { "cut short of its NUL", cutShort },
            { "plain UTF-8 in single quotes, without a declaration",
              blobAround ("<" + element + " " + otherAttributes + " " + textAttribute + "='" +
                          juce::String (juce::CharPointer_UTF8 ("Bj\xc3\xb6rk &amp; \"Friends\" &lt;live>")) + "'/>") },
            { "an end tag, hexadecimal numbers and space everywhere allowed",
              blobAround ("\n<?xml version = '1.0' ?>\r\n<" + element + "\n\t" + textAttribute +
                          " = \"Bj&#xF6;rk &amp; &#34;Friends&#x22; &lt;live&gt;\" " + otherAttributes + " >\n</" +
                          element + " >\n") },
        };
    }

    /** Blobs that must be refused, around our own element name and text attribute. */
    inline std::vector<Case> refused (const juce::String& element, const juce::String& textAttribute)
    {
        const auto start = "<" + element + " " + textAttribute + "=\"";
        const auto withValue = [&] (const char* value) { return blobAround (start + value + "\"/>"); };

        const auto withBytes = [&] (const char* bytes)
        {
            juce::MemoryOutputStream text;
            text << start;
            text.write (bytes, std::strlen (bytes));
            text << "\"/>";
            return blobAround (text.getData(), text.getDataSize());
        };

        // A multi-byte sequence that the end of the blob cuts off: no NUL and no closing quote after it.
        juce::MemoryOutputStream cutSequence;
        cutSequence << start;
        cutSequence.write ("\xe2\x82", 2);
        auto cutAtTheEnd = blobAround (cutSequence.getData(), cutSequence.getDataSize());
        cutAtTheEnd.setSize (cutAtTheEnd.getSize() - 1);

        juce::String nested;
        constexpr int depth = 100000;
        nested << "<" << element << ">";
        nested << juce::String::repeatedString ("<" + element + ">", depth);
        nested << juce::String::repeatedString ("</" + element + ">", depth);
        nested << "</" << element << ">";

        return {
            { "a processing instruction followed by text", blobAround ("<" + element + "><?x?>t</" + element + ">") },
            { "a comment", blobAround (start + "x\"/><!-- c -->") },
            { "a child element", blobAround (start + "x\"><" + element + "/></" + element + ">") },
            { "100,000 nested elements", blobAround (nested) },
            { "a document type with a self-referring entity",
              blobAround ("<?xml version=\"1.0\"?><!DOCTYPE " + element + " [<!ENTITY x \"&x;&x;\">]>" + start +
                          "&x;\"/>") },
            { "character data", blobAround ("<" + element + "><![CDATA[x]]></" + element + ">") },
            { "an attribute the state does not hold", blobAround ("<" + element + " other=\"x\"/>") },
            { "an attribute twice", blobAround (start + "x\" " + textAttribute + "=\"y\"/>") },
            { "text after the element", blobAround (start + "x\"/>t") },
            { "a second element", blobAround (start + "x\"/>" + start + "y\"/>") },
            { "another plug-in's element", blobAround ("<VelmoraOther " + textAttribute + "=\"x\"/>") },
            { "an end tag of another name", blobAround (start + "x\"></Other>") },
            { "cut inside the start tag", blobAround (start + "x\"") },
            { "cut inside a value", blobAround (start + "x") },
            { "cut inside the declaration", blobAround ("<?xml version=\"1.0\"") },
            { "a declaration of another kind", blobAround ("<?xml-stylesheet href=\"a\"?>" + start + "x\"/>") },
            { "a raw tag in a value", withValue ("<x>") },
            { "an unknown entity", withValue ("&nbsp;") },
            { "an entity without its semicolon", withValue ("&amp") },
            { "the character number 0", withValue ("&#0;") },
            { "a character number beyond Unicode", withValue ("&#1114112;") },
            { "a character number of sixteen digits", withValue ("&#1234567890123456;") },
            { "a hexadecimal number beyond Unicode", withValue ("&#x110000;") },
            { "a surrogate's character number", withValue ("&#xD800;") },
            { "a character number without digits", withValue ("&#;") },
            { "a control character", withValue ("a\x01") },
            { "a byte that is no UTF-8", withBytes ("\xff") },
            { "a lone continuation byte", withBytes ("a\x80") },
            { "an over-long '<'", withBytes ("\xc0\xbc") },
            { "an over-long quote", withBytes ("\xe0\x80\xa2") },
            { "an encoded surrogate", withBytes ("\xed\xa0\x80") },
            { "a five-byte sequence", withBytes ("\xf8\x88\x80\x80\x80") },
            { "a sequence cut off by the end of the blob", cutAtTheEnd },
            { "a state larger than a mebibyte",
              blobAround (start + juce::String::repeatedString ("a", 1 << 20) + "\"/>") },
        };
    }
} // namespace StateBlobCases
