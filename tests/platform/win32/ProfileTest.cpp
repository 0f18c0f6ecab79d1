/*
 * Checks settings storage in two forms: Profile, which keeps typed values under a registry key,
 * and the private profile calls, which keep text in INI files. Both are written through one call
 * and read back through another, or compared with the raw stored text, to show what is kept and
 * what is left alone. The INI tests work in a fresh temporary folder, except for the one on bare
 * file names, which uses the data and share folders, and the last one, which edits text in memory.
 */
#include "platform/win32/Profile.h"
#include "platform/win32/FileSystem.h"
#include "platform/win32/IniFile.h"
#include "platform/win32/Paths.h"
#include "platform/win32/PrivateProfile.h"
#include "platform/win32/RegKey.h"
#include "tests/common/TestEnv.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace win32;

namespace {

using lumetra::test::ReadText;
using lumetra::test::WriteText;

// Every call yields the same key path, so tests using this helper share stored values. They keep
// apart by using different section names; a new test should do the same.
Profile AppProfile()
{
    Profile profile("Lumetra/32");
    profile.SetRegistryKey("Quillan");
    return profile;
}

TEST(Profile, SectionsLieUnderTheCompanyAndProfileKey)
{
    Profile profile = AppProfile();
    EXPECT_EQ(profile.AppKeyPath(), "Software\\Quillan\\Lumetra/32");
    ASSERT_TRUE(profile.WriteProfileString("Directories", "StartUp", "/data/run1"));
    ASSERT_TRUE(profile.WriteProfileInt("Preferences", "Default Data File Type", -2));
    // The values must outlive this call, so the reads below do not merely repeat what the writes
    // left in open hives. They go through a separate RegKey as well as the same Profile.
    RegUnloadHives();

    RegKey key;
    ASSERT_EQ(key.Open(HKEY_CURRENT_USER, "Software\\Quillan\\Lumetra/32\\Directories"), ERROR_SUCCESS);
    std::string startUp;
    EXPECT_EQ(key.QueryString("StartUp", startUp), ERROR_SUCCESS);
    EXPECT_EQ(startUp, "/data/run1");
    // Section and entry names are matched without regard to case, and the negative number keeps
    // its sign through storage.
    EXPECT_EQ(profile.GetProfileInt("preferences", "default data file type", 0), -2);
    EXPECT_EQ(profile.GetProfileString("Directories", "Missing", "dflt"), "dflt");
    EXPECT_EQ(profile.GetProfileInt("Nowhere", "x", 17), 17);
}

TEST(Profile, ReadersTakeOnlyTheirOwnTypeAndBinarySizeMustMatch)
{
    Profile profile = AppProfile();
    const double calibration[3] = {1.5, -2.0, 1e-3};
    ASSERT_TRUE(
        profile.WriteProfileBinary("Calibration", "Calibration data", calibration, sizeof calibration));
    ASSERT_TRUE(profile.WriteProfileInt("Calibration", "Count", 3));
    ASSERT_TRUE(profile.WriteProfileString("Calibration", "Name", "neon"));

    double back[3] = {};
    EXPECT_TRUE(profile.GetProfileBinary("Calibration", "Calibration data", back, sizeof back));
    EXPECT_EQ(back[2], 1e-3);
    // The stored value holds three doubles and this buffer two, so the sizes differ and the read
    // must fail. The sevens are markers that reveal any partial copy.
    double wrongSize[2] = {7, 7};
    EXPECT_FALSE(profile.GetProfileBinary("Calibration", "Calibration data", wrongSize, sizeof wrongSize));
    EXPECT_EQ(wrongSize[0], 7) << "a refused read leaves the caller's data alone";

    int asBinary = 9;
    EXPECT_FALSE(profile.GetProfileBinary("Calibration", "Count", &asBinary, sizeof asBinary))
        << "a REG_DWORD is not binary data even at the same size";
    std::vector<BYTE> any;
    EXPECT_FALSE(profile.GetProfileBinary("Calibration", "Name", any));
    // The type check works in both directions: text read as a number and a number read as text
    // each give the caller's default, with no conversion.
    EXPECT_EQ(profile.GetProfileInt("Calibration", "Name", 5), 5);
    EXPECT_EQ(profile.GetProfileString("Calibration", "Count", "none"), "none");
}

TEST(Profile, NullValueDeletesEntryAndNullEntryDeletesSection)
{
    Profile profile = AppProfile();
    ASSERT_TRUE(profile.WriteProfileString("RecentMacros", "Macro1", "a.vbs"));
    ASSERT_TRUE(profile.WriteProfileString("RecentMacros", "Macro2", "b.vbs"));
    EXPECT_TRUE(profile.WriteProfileString("RecentMacros", "Macro1", nullptr));
    EXPECT_EQ(profile.GetProfileString("RecentMacros", "Macro1", "gone"), "gone");
    EXPECT_EQ(profile.GetProfileString("RecentMacros", "Macro2"), "b.vbs");
    // Macro2 is still stored at this point, so the delete has to remove a section that is not
    // empty.
    EXPECT_TRUE(profile.WriteProfileString("RecentMacros", nullptr, nullptr));
    // Passing false matters: the lookup must report the section as absent and not bring it back.
    HKEY section = profile.GetSectionKey("RecentMacros", false);
    EXPECT_EQ(section, nullptr);
}

TEST(Profile, WithoutCompanyKeyNothingIsWritten)
{
    // SetRegistryKey is not called here, so there is no key to write under. Writes report failure
    // and reads fall back to the default.
    Profile profile("Lumetra/32");
    EXPECT_FALSE(profile.WriteProfileInt("Display", "Zoom", 2));
    EXPECT_EQ(profile.GetProfileInt("Display", "Zoom", 1), 1);
}

// ---- INI files -------------------------------------------------------------

class PrivateProfileTest : public ::testing::Test
{
protected:
    // Runs before each test of the fixture, so INI files from one test cannot affect the next.
    void SetUp() override { m_folder = lumetra::test::MakeTempDir("ini"); }
    std::string m_folder;
};

TEST_F(PrivateProfileTest, UpdateInPlaceKeepsOtherKeysSectionsCommentsAndOrder)
{
    const std::string path = m_folder + "/vizozer.ini";
    WriteText(path, "; factory defaults\r\n"
                    "[Controller1]\r\n"
                    "Type=    17             ;ST-133\r\n"
                    "ADC = 1\r\n"
                    "\r\n"
                    "[Detector]\r\n"
                    "Width=1340\r\n");
    // The entry is found without regard to case, but its line keeps the file's own spelling: "ADC
    // = 1" becomes "ADC=2", losing the blanks around the equals sign.
    ASSERT_TRUE(WritePrivateProfileString("CONTROLLER1", "adc", "2", path.c_str()));
    // A new key goes after the section's last entry and before the blank line that separates it
    // from [Detector].
    ASSERT_TRUE(WritePrivateProfileString("Controller1", "Serial", "A-1", path.c_str()));
    // An unknown section is added at the end of the file, set off by a blank line. Added lines use
    // the file's own CR LF endings.
    ASSERT_TRUE(WritePrivateProfileString("Pulser", "Kind", "PG200", path.c_str()));
    EXPECT_EQ(ReadText(path), "; factory defaults\r\n"
                              "[Controller1]\r\n"
                              "Type=    17             ;ST-133\r\n"
                              "ADC=2\r\n"
                              "Serial=A-1\r\n"
                              "\r\n"
                              "[Detector]\r\n"
                              "Width=1340\r\n"
                              "\r\n"
                              "[Pulser]\r\n"
                              "Kind=PG200\r\n");
}

TEST_F(PrivateProfileTest, ReadsAsWindowsDoes)
{
    const std::string path = m_folder + "/Mixed.INI";
    // Covers quotes and outer blanks, which are dropped from a value, and a trailing comment,
    // which is not. The second header differs only in case, so it counts as a duplicate and the
    // first section wins.
    WriteText(path, "[Camera_1]\nName = \"Fast Cam\" \nType=17 ;comment stays\nHex=0x1F\nNeg=-3\nEmpty=\n"
                    "[camera_1]\nName=second section ignored\n");
    struct Case
    {
        const char* section;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"CAMERA_1", "name", "Fast Cam"},
        {"Camera_1", "Type", "17 ;comment stays"},
        {"Camera_1", "Missing", "def"},
        {"Camera_2", "Name", "def"},
    };
    // The file is found whatever case its name is given in.
    const std::string otherCase = m_folder + "/mixed.ini";
    for (const Case& c : cases) {
        char buffer[64];
        // The default is passed with two trailing blanks, yet "def" is expected: they are trimmed,
        // and the returned length of 3 counts the trimmed text.
        DWORD n =
            GetPrivateProfileString(c.section, c.key, "def  ", buffer, sizeof buffer, otherCase.c_str());
        EXPECT_STREQ(buffer, c.expected) << c.section << "/" << c.key;
        EXPECT_EQ(n, std::strlen(c.expected));
    }
    // Number parsing stops at the first character that does not fit, so "17 ;comment stays" gives
    // 17. Hex is accepted, a negative comes back as unsigned and needs the cast, and an empty
    // value gives the default.
    EXPECT_EQ(GetPrivateProfileInt("camera_1", "type", 0, path.c_str()), 17u);
    EXPECT_EQ(GetPrivateProfileInt("camera_1", "hex", 0, path.c_str()), 31u);
    EXPECT_EQ(static_cast<int>(GetPrivateProfileInt("camera_1", "neg", 0, path.c_str())), -3);
    EXPECT_EQ(GetPrivateProfileInt("camera_1", "empty", 42, path.c_str()), 42u);
    EXPECT_EQ(GetPrivateProfileSectionNames(path), std::vector<std::string>{"Camera_1"});
}

TEST_F(PrivateProfileTest, BufferLimitsAndLists)
{
    const std::string path = m_folder + "/lists.ini";
    WriteText(path, "[A]\nk1=value\nk2=v2\n[B]\n");
    char buffer[32];
    // A size of 4 leaves room for three characters and the closing zero, so "value" is cut to
    // "val" and the count excludes that zero.
    EXPECT_EQ(GetPrivateProfileString("A", "k1", "", buffer, 4, path.c_str()), 3u);
    EXPECT_STREQ(buffer, "val");
    // A null key asks for the section's key names. The count includes the zero after each name but
    // not the extra one ending the list: "k1" and "k2" give 6, and buffer[6] is the final zero. A
    // null section lists section names in the same form.
    DWORD n = GetPrivateProfileString("A", nullptr, "", buffer, sizeof buffer, path.c_str());
    // The explicit length is needed because a string built from the bare literal would stop at its
    // first zero.
    EXPECT_EQ(std::string(buffer, n), std::string("k1\0k2\0", 6));
    EXPECT_EQ(buffer[n], '\0');
    n = GetPrivateProfileString(nullptr, nullptr, "", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n), std::string("A\0B\0", 4));
    // The full list needs 7 bytes. With 5, two are kept for the closing zeros, leaving 3 for "k1"
    // and its own zero.
    n = GetPrivateProfileString("A", nullptr, "", buffer, 5, path.c_str());
    EXPECT_EQ(n, 3u) << "a list that does not fit gives size - 2";
    EXPECT_EQ(std::string(buffer, 5), std::string("k1\0\0\0", 5)) << "cut, still ended by two zeros";
    // Whole lines are returned here, each ended by a zero: 9 bytes for "k1=value" plus 6 for
    // "k2=v2" make 15.
    n = GetPrivateProfileSection("A", buffer, sizeof buffer, path.c_str());
    EXPECT_EQ(std::string(buffer, n), std::string("k1=value\0k2=v2\0", 15));
}

TEST_F(PrivateProfileTest, DeletingKeysAndSections)
{
    const std::string path = m_folder + "/del.ini";
    WriteText(path, "[A]\nk1=1\nk2=2\n[B]\nx=1\n[C]\ny=2\n");
    ASSERT_TRUE(WritePrivateProfileString("a", "K1", nullptr, path.c_str()));
    // A null key removes the header together with its entries, and the neighbouring sections close
    // up around it.
    ASSERT_TRUE(WritePrivateProfileString("b", nullptr, nullptr, path.c_str()));
    EXPECT_EQ(ReadText(path), "[A]\nk2=2\n[C]\ny=2\n");
}

TEST_F(PrivateProfileTest, ReadOnlyFileRefusesWritesAndStaysAsItWas)
{
    const std::string path = m_folder + "/locked.ini";
    WriteText(path, "[A]\nk=1\n");
    ASSERT_TRUE(SetFileAttributes(path, FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(WritePrivateProfileString("A", "k", "2", path.c_str()));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(ReadText(path), "[A]\nk=1\n");
}

TEST_F(PrivateProfileTest, BareNamesLiveInTheDataFolderAndStartFromTheInstalledCopy)
{
    const std::string share = lumetra::test::MakeTempDir("share");
    WriteText(share + "/ZENLUX.INI", "[Camera_1]\nName=Installed\nModel=7\n");
    setenv("LUMETRA_SHARE_DIR", share.c_str(), 1);
    // The name has no folder and differs in case from the installed file, which is still found
    // through the share folder.
    EXPECT_EQ(GetPrivateProfileString("Camera_1", "Name", "c", "zenlux.ini"), "Installed");
    // The first write puts a copy in the data folder that starts from the installed text, so
    // entries that were not written, such as Model, carry over.
    ASSERT_TRUE(WritePrivateProfileString("Camera_1", "Name", "Mine", "zenlux.ini"));
    // With the share folder out of reach, the reads below can only be answered from the data
    // folder copy.
    unsetenv("LUMETRA_SHARE_DIR");
    EXPECT_TRUE(FileExists(DataFolder() + "zenlux.ini"));
    EXPECT_EQ(GetPrivateProfileString("Camera_1", "Name", "c", "zenlux.ini"), "Mine");
    EXPECT_EQ(GetPrivateProfileString("Camera_1", "Model", "", "zenlux.ini"), "7");
    EXPECT_EQ(ReadText(share + "/ZENLUX.INI"), "[Camera_1]\nName=Installed\nModel=7\n");
}

TEST(IniFileText, NewFileAndFileWithoutFinalLineEnd)
{
    IniFile fresh;
    // The first section of an empty file gets no blank line before it, and lines end in a plain
    // LF.
    fresh.Set("S", "k", "v");
    EXPECT_EQ(fresh.Text(), "[S]\nk=v\n");
    IniFile open("[S]\nk=v");
    // The last line lacks its ending, so one has to be added before the new key; otherwise the
    // text would run together as "k=vj=w".
    open.Set("S", "j", "w");
    EXPECT_EQ(open.Text(), "[S]\nk=v\nj=w\n");
}

} // namespace
