#include "shared/link/LanecastLinkShared.h"

#include "shared/link/LanecastLink.h"
#include "shared/link/LinkAtomic.h"

#include <map>
#include <mutex>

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
        static std::map<juce::String, std::weak_ptr<Shared>> mappings;

        const auto file = getLinkFile (environment);
        const std::scoped_lock scopedLock (lock);

        std::erase_if (mappings, [] (const auto& entry) { return entry.second.expired(); });

        auto& held = mappings[file.getFullPathName()];

        if (auto existing = held.lock())
            return existing;

        auto created = std::make_shared<Shared> (file);
        held = created;
        return created;
    }
} // namespace LanecastLink
