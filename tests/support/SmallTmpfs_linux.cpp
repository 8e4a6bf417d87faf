/*
 * Runs a step on a new thread that first unshares its mount namespace, makes every mount private,
 * and mounts a tmpfs of the requested size on the folder. A failure at any stage skips the step
 * and returns the stage's name with the errno text.
 */
#include "tests/support/SmallTmpfs_linux.h"

#include <cerrno>
#include <cstring>
#include <sched.h>
#include <sys/mount.h>
#include <thread>

namespace SmallTmpfs
{
    juce::String run (const juce::File& folder, size_t sizeInBytes, const std::function<void()>& step)
    {
        juce::String failure;

        const auto fail = [&failure] (const char* what)
        { failure = juce::String (what) + ": " + juce::String (std::strerror (errno)); };

        const auto mountAndRun = [&]
        {
            // One thread of a process may unshare its mount namespace; the namespace ends with the thread.
            if (unshare (CLONE_NEWNS) != 0)
                return fail ("unsharing the mount namespace");

            if (mount (nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
                return fail ("making the mounts private");

            if (! folder.createDirectory())
                return fail ("creating the mount point");

            // For 65536 bytes the options read size=65536,mode=0700.
            const auto options = "size=" + std::to_string (sizeInBytes) + ",mode=0700";

            if (mount ("tmpfs", folder.getFullPathName().toRawUTF8(), "tmpfs", 0, options.c_str()) != 0)
                return fail ("mounting a tmpfs");

            step();
            // The detach is lazy, so the unmount goes ahead even if something in the folder is
            // still open.
            umount2 (folder.getFullPathName().toRawUTF8(), MNT_DETACH);
        };

        std::thread thread (mountAndRun);
        thread.join();
        return failure;
    }
} // namespace SmallTmpfs
