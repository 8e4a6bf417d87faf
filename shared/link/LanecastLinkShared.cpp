#include "shared/link/LanecastLinkShared.h"

#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

#include <map>
#include <mutex>
#include <utility>

namespace LanecastLink
{
    namespace
    {
        // A file of the right magic and version is ours: either another instance stamped it or we do now.
        bool claimLayout (LinkHeader& header) noexcept
        {
            LinkAtomic::compareAndSwap (header.magic, 0u, LinkHeader::expectedMagic);
            LinkAtomic::compareAndSwap (header.version, 0u, LinkHeader::expectedVersion);

            return LinkAtomic::load (header.magic) == LinkHeader::expectedMagic &&
                   LinkAtomic::load (header.version) == LinkHeader::expectedVersion;
        }
    } // namespace

    Shared::Shared (const juce::File& linkFile)
        : mapping (linkFile, sizeof (LinkFile))
    {
        // Host processes that crashed or were killed left their files; ours is held, so it stays.
        if (mapping.isFileOpen())
            SharedFileMapping::removeAbandonedFiles (linkFile.getParentDirectory(), linkFileWildcard);

        auto* mapped = static_cast<LinkFile*> (mapping.getData());

        if (mapped == nullptr)
            return;

        // The file stays open even when its layout is not ours, so that the last user still removes it.
        if (claimLayout (mapped->header))
            view = mapped;
        else
            mapping.releaseView();
    }

    juce::String Shared::getProblem() const
    {
        if (mapping.getFailure() == SharedFileMapping::Failure::noRoom)
            return "Disk full: the Velmora plug-ins can't link";

        return {};
    }

    std::shared_ptr<Shared> Shared::get (const Environment& environment)
    {
        // One mapping per module and per link file; these statics exist once in each loaded module.
        static std::mutex lock;
        static std::map<std::pair<juce::String, juce::uint32>, std::weak_ptr<Shared>> mappings;

        // Found by what names the file, its folder and the process, so that only the first instance pays
        // for building the file's path: a host opening a large project builds instances by the hundred.
        const auto key =
            std::make_pair (environment.folders.getLinkFolder().getFullPathName(), environment.host.getProcessId());
        const std::scoped_lock scopedLock (lock);

        std::erase_if (mappings, [] (const auto& entry) { return entry.second.expired(); });

        auto& held = mappings[key];

        if (auto existing = held.lock())
            return existing;

        auto created = std::make_shared<Shared> (getLinkFile (environment));
        held = created;
        return created;
    }

    std::shared_ptr<BusyWriterLimit> Shared::makeWriterLimit (std::shared_ptr<Shared> mapping)
    {
        if (mapping == nullptr || mapping->getView() == nullptr)
            return {};

        auto& turns = mapping->getView()->header.busyWriterTurns;
        return std::make_shared<BusyWriterLimit> (BusyWriterLimit::getCaptureWriterMaximum(), turns,
                                                  std::move (mapping));
    }
} // namespace LanecastLink
