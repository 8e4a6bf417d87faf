#pragma once

#include "platform/Environment.h"
#include "platform/SharedFileMapping.h"
#include "shared/capture/BusyWriterLimit.h"
#include "shared/link/LinkFile.h"

namespace LanecastLink
{
    /** The module's one mapping of the link file, shared by every link handle of the module.

        Other modules of the process (the other plug-in, another format build) map the same file on their
        own; the last of them to let go removes it. Without a usable file the view is null and every
        link operation does nothing.
    */
    class Shared
    {
    public:
        /** The module's mapping of this environment's link file, opened when no handle holds it.
            Message thread.
        */
        static std::shared_ptr<Shared> get (const Environment& environment);

        /** The capture writers' limit of the whole process, counted in the mapped file, which every module
            of the process maps; null without a usable file. Each call makes a limit of its own over the same
            count; it keeps the mapping.
        */
        static std::shared_ptr<BusyWriterLimit> makeWriterLimit (std::shared_ptr<Shared> mapping);

        /** Maps the file on its own; plug-ins go through get(), which keeps one per module and file. */
        explicit Shared (const juce::File& linkFile);

        /** The mapped file, or null when the link is unavailable. */
        LinkFile* getView() const noexcept { return view; }

        bool isFileOpen() const noexcept { return mapping.isFileOpen(); }

        /** One short line for the user about a link the instance runs without; empty while linked, and for
            the failures that would tell a user nothing useful.
        */
        juce::String getProblem() const;

    private:
        SharedFileMapping mapping;
        LinkFile* view = nullptr;

        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Shared)
    };
} // namespace LanecastLink
