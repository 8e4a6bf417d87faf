/*
 * Loads each of the two plug-in bundles in a host, reads its VST3 program lists the way a host
 * does, and expects exactly one program, named "Default". readProgramNames reaches the VST3
 * component through JUCE's extensions visitor, asks it for IUnitInfo, and collects names list by
 * list. It skips any list or program whose query fails. The fixture keeps private system folders
 * and a host for each test's life, and pumps messages at teardown.
 */
#include "tests/host/PluginBundles.h"
#include "tests/support/MessagePump.h"
#include "tests/support/NamedAfterCase.h"
#include "tests/support/PluginHost.h"
#include "tests/support/PrivateSystemFolders.h"

#include <gtest/gtest.h>

// These warnings are silenced only around the Steinberg SDK headers, so the rest of the file still
// gets them.
JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wnon-virtual-dtor", "-Wshadow", "-Wunused-parameter", "-Wextra",
                                     "-Wzero-as-null-pointer-constant")
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivstunits.h>
JUCE_END_IGNORE_WARNINGS_GCC_LIKE

namespace
{
    /** What a VST3 host reads from a plug-in's program lists: each program's name, list by list. */
    juce::StringArray readProgramNames (juce::AudioPluginInstance& instance)
    {
        struct ComponentFinder : juce::ExtensionsVisitor
        {
            // Only a VST3 instance calls this, so a plug-in in any other format leaves component
            // null and yields an empty list.
            void visitVST3Client (const VST3Client& client) override { component = client.getIComponentPtr(); }
            Steinberg::Vst::IComponent* component = nullptr;
        };

        ComponentFinder finder;
        instance.getExtensions (finder);

        if (finder.component == nullptr)
            return {};

        // FUnknownPtr asks the component for IUnitInfo; a plug-in without it gives null, and again
        // no names.
        Steinberg::FUnknownPtr<Steinberg::Vst::IUnitInfo> units (finder.component);

        if (units == nullptr)
            return {};

        juce::StringArray names;

        for (Steinberg::int32 list = 0; list < units->getProgramListCount(); ++list)
        {
            Steinberg::Vst::ProgramListInfo info {};

            // A list whose info can't be read is skipped rather than ending the read, so later
            // lists still count.
            if (units->getProgramListInfo (list, info) != Steinberg::kResultOk)
                continue;

            for (Steinberg::int32 program = 0; program < info.programCount; ++program)
            {
                Steinberg::Vst::String128 name {};

                // String128 holds UTF-16 text, hence the cast to JUCE's UTF-16 pointer; a program
                // whose name can't be read adds nothing and lowers the count.
                if (units->getProgramName (info.id, program, name) == Steinberg::kResultOk)
                    names.add (juce::String (
                        juce::CharPointer_UTF16 (reinterpret_cast<juce::CharPointer_UTF16::CharType*> (name))));
            }
        }

        return names;
    }

    class ProgramList : public testing::TestWithParam<PluginBundle>
    {
    protected:
        // Lets callbacks posted while the plug-in unloaded run before the host and folders are
        // destroyed.
        void TearDown() override { MessagePump::run (20); }

        PrivateSystemFolders folders;
        PluginHost host;
    };
} // namespace

// Steinberg's validator refuses a plug-in whose program list holds a program without a name.
TEST_P (ProgramList, TheOneProgramHasAName)
{
    ASSERT_TRUE (folders.isInEffect());

    auto instance = host.load (juce::File (GetParam().bundle), 48000.0, 512);
    ASSERT_NE (instance, nullptr) << host.getError();

    const auto names = readProgramNames (*instance);
    // Joining the names into the message shows what the lists held when the count is off, such as
    // two names or none.
    ASSERT_EQ (names.size(), 1) << names.joinIntoString (", ");
    EXPECT_EQ (names[0], "Default");

    // Releasing the instance here unloads it before TearDown pumps messages, so the callbacks
    // posted during unloading are handled there.
    instance.reset();
}

INSTANTIATE_TEST_SUITE_P (BothPlugIns, ProgramList, testing::ValuesIn (bothPluginBundles), NamedAfterCase());
