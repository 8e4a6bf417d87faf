#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <windows.h>

namespace
{
    // Built beside the test program from the pin's own source (tests/platform/pin-probe).
    std::wstring probePath()
    {
        return juce::File::getSpecialLocation (juce::File::currentExecutableFile)
            .getSiblingFile (VELMORA_MODULE_PIN_PROBE_NAME)
            .getFullPathName()
            .toWideCharPointer();
    }
} // namespace

// A stems save that outlives its plug-in runs the module's code: the host's FreeLibrary must leave it in place.
TEST (ModulePin, APinnedModuleStaysAfterTheHostUnloadsIt)
{
    const auto path = probePath();

    for (const auto pin : { false, true })
    {
        auto* module = LoadLibraryW (path.c_str());
        ASSERT_NE (module, nullptr);

        using Entry = int (*)();
        const auto keepLoaded =
            reinterpret_cast<Entry> (reinterpret_cast<void*> (GetProcAddress (module, "velmoraKeepProbeLoaded")));
        ASSERT_NE (keepLoaded, nullptr);

        if (pin)
            EXPECT_EQ (keepLoaded(), 1);

        FreeLibrary (module);
        EXPECT_EQ (GetModuleHandleW (path.c_str()) != nullptr, pin) << (pin ? "pinned" : "not pinned");
    }
}
