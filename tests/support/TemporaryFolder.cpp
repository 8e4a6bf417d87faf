/*
 * Creates a uniquely named folder under the system temporary folder on construction and deletes
 * it, with everything in it, on destruction.
 */
#include "tests/support/TemporaryFolder.h"

TemporaryFolder::TemporaryFolder()
    : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getNonexistentChildFile ("velmora-test-" + juce::Uuid().toString().substring (0, 12), {}, false))
{
    folder.createDirectory();
}

TemporaryFolder::~TemporaryFolder()
{
    folder.deleteRecursively();
}
