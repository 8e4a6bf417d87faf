// Loaded into ardour7-export with LD_PRELOAD by the Ardour tests. The tool exports the moment its session
// has loaded and quits the moment the export ends; a person exports a while after opening the project
// and leaves the DAW open. So the export waits while the file named by VELMORA_ARDOUR_GATE exists, and
// the session stays open after it while the file named by VELMORA_ARDOUR_HOLD exists (two minutes at most).

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>

namespace ARDOUR
{
    enum TransportRequestSource
    {
    };

    class ExportHandler;

    class ExportStatus
    {
    public:
        void finish (TransportRequestSource);
    };

    class Session
    {
    public:
        std::shared_ptr<ExportHandler> get_export_handler();
    };
} // namespace ARDOUR

namespace
{
    void waitWhileFileExists (const char* variable)
    {
        const char* path = std::getenv (variable);
        struct stat info;

        for (int tick = 0; path != nullptr && tick < 1200 && stat (path, &info) == 0; ++tick)
            usleep (100000);
    }

    template <typename Function>
    Function next (const char* symbol)
    {
        return reinterpret_cast<Function> (dlsym (RTLD_NEXT, symbol));
    }
} // namespace

// The tool asks for the export handler first when it starts its export.
std::shared_ptr<ARDOUR::ExportHandler> ARDOUR::Session::get_export_handler()
{
    using Original = std::shared_ptr<ExportHandler> (*) (Session*);
    static const auto original = next<Original> ("_ZN6ARDOUR7Session18get_export_handlerEv");
    static std::atomic<bool> first { true };

    if (first.exchange (false))
        waitWhileFileExists ("VELMORA_ARDOUR_GATE");

    return original (this);
}

// The export has ended and the engine is back in real time when this returns.
void ARDOUR::ExportStatus::finish (TransportRequestSource source)
{
    using Original = void (*) (ExportStatus*, TransportRequestSource);
    static const auto original = next<Original> ("_ZN6ARDOUR12ExportStatus6finishENS_22TransportRequestSourceE");
    static std::atomic<bool> first { true };

    original (this, source);

    if (first.exchange (false))
        waitWhileFileExists ("VELMORA_ARDOUR_HOLD");
}
