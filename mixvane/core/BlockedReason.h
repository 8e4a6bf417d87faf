#pragma once

/** Why the automatic-send controller did not send a capture; the capture panel shows the same texts. */
enum BlockedReason : int
{
    blockedNone = 0,
    blockedSilent = 1,
    blockedTooShort = 2,
    blockedStemExport = 3,
    blockedStorage = 4,
    blockedForApproval = 5,
    blockedUploadFailed = 6,
    blockedAnotherInstance = 7,
    blockedLostAudio = 8,
    blockedCutShort = 9
};
