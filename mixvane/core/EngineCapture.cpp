#include "mixvane/core/EngineCapture.h"

EngineCapture::EngineCapture (CaptureEngine& engineToUse, Uploader& uploaderToUse, LinkTake& linkTakeToUse,
                              TakeBook& takesToUse, bool& handledToSet, std::function<void()> rearmToUse)
    : engine (engineToUse)
    , uploader (uploaderToUse)
    , linkTake (linkTakeToUse)
    , takes (takesToUse)
    , handled (handledToSet)
    , rearm (std::move (rearmToUse))
{
}

bool EngineCapture::holds (const juce::File& bounce) const
{
    return engine.getState() == CaptureEngine::finished && engine.getResult().file == bounce;
}

void EngineCapture::syncUploadTake()
{
    if (auto* ended = takes.syncUploadTake())
    {
        if (ended->phase == MixvaneTake::failed)
            releaseFailedManual (*ended);
        else // Only the capture that was sent: one recorded since waits for its own review.
            releaseSent (*ended);
    }
}

void EngineCapture::free()
{
    engine.acknowledgeResult (false);
}

void EngineCapture::readyForNextExport()
{
    free();
    linkTake.reset (false);
    rearm();
}

// A manual send keeps its capture in the engine, so that Cancel returns to its review. Once the upload is
// done the engine is free for the next export, whether or not a window watched it.
void EngineCapture::releaseSent()
{
    const auto& request = uploader.getRequest();

    if (! request.automatic && holds (request.file))
        readyForNextExport();
}

void EngineCapture::releaseSent (const MixvaneTake& take)
{
    if (take.request.automatic || engine.isTentative() || ! holds (take.request.file))
        return;

    engine.acknowledgeResult (true);
    linkTake.reset (false);
    takes.setEngineTakeId (0);
}

void EngineCapture::releaseFailedManual (const MixvaneTake& take)
{
    if (take.request.automatic || ! holds (take.request.file))
        return;

    free();
    linkTake.reset (false);
    forgetEngineTake (take.id);
    rearm();
}

void EngineCapture::discard()
{
    handled = true;
    takes.setPhase (takes.getEngineTakeId(), MixvaneTake::discarded);
    engine.acknowledgeResult (true);
    linkTake.reset (true);
}

void EngineCapture::discardUpload()
{
    const auto request = uploader.getRequest();
    uploader.cancel();

    request.file.deleteFile();
    deleteStemsFolder (request);

    // An automatic send freed the engine and the take when it was sent; a manual one frees only its own
    // capture, never one recorded since.
    if (! request.automatic && holds (request.file))
    {
        free();
        linkTake.reset (false);
        takes.setEngineTakeId (0);
    }
}

void EngineCapture::deleteStemsFolder (const Uploader::Request& request)
{
    if (request.stems.has_value())
        if (const auto folder = request.stems->zipFile.getParentDirectory(); folder.isDirectory())
            folder.deleteRecursively();
}

void EngineCapture::forgetEngineTake (juce::int64 takeId)
{
    if (takes.getEngineTakeId() == takeId)
        takes.setEngineTakeId (0);
}
