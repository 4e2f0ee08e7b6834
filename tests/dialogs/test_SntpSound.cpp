// The clock's sound: which file plays once the time server has answered.
#include "dialogs/SntpQuery.h"

#include <gtest/gtest.h>

#include "support/TestSupport.h"

// Pins how the clock's sound setting turns into a path: blank gives none, surrounding spaces are
// trimmed, an existing path stands as given, a bare name is sought in the program folder, and a
// missing file or a folder gives "".
TEST(SntpSound, TheSettingsFileElseTheProgramFoldersElseNone)
{
    testsupport::TempDir dir;
    testsupport::writeFile(dir.file("prog/ring.wav"), "RIFF");
    testsupport::writeFile(dir.file("own.wav"), "RIFF");
    const std::string program = dir.file("prog/");
    EXPECT_EQ(sntpSoundFile("", program), "");
    EXPECT_EQ(sntpSoundFile("  ", program), "");
    EXPECT_EQ(sntpSoundFile(" " + dir.file("own.wav") + " ", program), dir.file("own.wav"));
    EXPECT_EQ(sntpSoundFile("ring.wav", program), dir.file("prog/ring.wav"));
    EXPECT_EQ(sntpSoundFile("missing.wav", program), "");
    EXPECT_EQ(sntpSoundFile(dir.file("prog/"), program), "") << "a folder is no sound";
}
