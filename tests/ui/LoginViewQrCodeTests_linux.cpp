/*
 * Renders the sign-in view to a PNG, reads its QR code with the zbarimg command-line tool, and
 * checks that the code holds the link's address but not its poll secret. decodeQrCodes writes the
 * snapshot into a temporary folder and runs zbarimg with --raw, so only the decoded text is
 * printed. It returns that text trimmed, or a marker text when the tool cannot start.
 */
#include "tests/support/TemporaryFolder.h"
#include "tests/ui/LoginRig.h"

#include <gtest/gtest.h>

namespace
{
    /** What zbarimg (Debian's zbar-tools) reads from a picture of the view. */
    juce::String decodeQrCodes (juce::Component& component, const juce::File& folder)
    {
        const auto picture = folder.getChildFile ("sign-in.png");
        // juce::FileOutputStream appends to a file that already exists, so the old picture is
        // removed first.
        picture.deleteFile();

        {
            juce::FileOutputStream stream (picture);
            juce::PNGImageFormat().writeImageToStream (component.createComponentSnapshot (component.getLocalBounds()),
                                                       stream);
        }

        juce::ChildProcess zbar;

        if (! zbar.start (juce::StringArray { "zbarimg", "--raw", "-q", picture.getFullPathName() },
                          juce::ChildProcess::wantStdOut))
            return "(zbarimg did not start)";

        const auto output = zbar.readAllProcessOutput().trim();
        zbar.waitForProcessToFinish (10000);
        return output;
    }
} // namespace

TEST (LoginViewQrCode, DecodesToTheLinksAddressAndNeverHoldsThePollSecret)
{
    LoginRig rig;
    TemporaryFolder folder;
    ASSERT_TRUE (rig.showCode());

    const auto link = rig.account->getLinks().front();
    const auto decoded = decodeQrCodes (rig.view, folder.getFolder());

    EXPECT_EQ (decoded, link.url);
    EXPECT_FALSE (decoded.contains (link.pollSecret));
    EXPECT_EQ (rig.view.getQrView().getSize(), 29); // version 3, the smallest that holds the address
}
