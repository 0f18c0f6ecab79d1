/*
 * Checks path handling in three layers: pure string work (splitting, joining, extensions, dot
 * removal), the program and per-user folders, and lookups on disk that ignore case. The user
 * folders come from XDG variables, which must be set before these tests run. The data file lookup
 * builds on both other layers, trying the user's folder before the share folder.
 */
#include "platform/win32/Paths.h"
#include "tests/common/TestEnv.h"

#include <cstdlib>
#include <fstream>
#include <gtest/gtest.h>

using namespace win32;

namespace {

TEST(Paths, SplitLikeSplitpath)
{
    struct Case
    {
        const char* path;
        const char* folder;
        const char* name;
        const char* extension;
    };
    // The extension starts at the last dot after the last slash, so "/data/run.1/frames" has none,
    // while ".hidden" is all extension. The folder keeps its final slash and the extension its
    // dot, which lets MakePath rebuild the input exactly.
    const Case cases[] = {
        {"/data/run1/frames.KXD", "/data/run1/", "frames", ".KXD"},
        {"/data/run.1/frames", "/data/run.1/", "frames", ""},
        {"a.b.c", "", "a.b", ".c"},
        {"/data/", "/data/", "", ""},
        {".hidden", "", "", ".hidden"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        PathParts parts = SplitPath(c.path);
        EXPECT_EQ(parts.folder, c.folder) << c.path;
        EXPECT_EQ(parts.name, c.name) << c.path;
        EXPECT_EQ(parts.extension, c.extension) << c.path;
        EXPECT_EQ(MakePath(parts.folder, parts.name, parts.extension), c.path);
    }
}

TEST(Paths, ExtensionsCompareWithoutCaseNamesWithCase)
{
    // The dot in the wanted extension is optional, and the whole extension must match, so ".tif"
    // does not accept ".tiff". An empty one matches a name without extension.
    EXPECT_TRUE(HasExtension("/x/FRAMES.KxD", ".kxd"));
    EXPECT_TRUE(HasExtension("/x/frames.tif", "TIF"));
    EXPECT_FALSE(HasExtension("/x/frames.tiff", ".tif"));
    EXPECT_FALSE(HasExtension("/x.kxd/frames", ".kxd"));
    EXPECT_TRUE(HasExtension("/x/frames", ""));
}

TEST(Paths, FullPathResolvesDotsAgainstTheCurrentFolder)
{
    EXPECT_EQ(FullPath("/a/b/../c/./d.kxd"), "/a/c/d.kxd");
    EXPECT_EQ(FullPath("rel/x.txt"), CurrentFolder() + "rel/x.txt");
    EXPECT_EQ(CurrentFolder().back(), '/');
}

TEST(Paths, ProgramAndUserFolders)
{
    EXPECT_EQ(ProgramFolder(), SplitPath(ProgramPath()).folder);
    EXPECT_TRUE(FileExists(ProgramPath()));
    // Building a std::string from a null pointer is undefined, so the variable has to be set here.
    const std::string config = std::string(std::getenv("XDG_CONFIG_HOME")) + "/Quillan/";
    EXPECT_EQ(ConfigFolder(), config);
    EXPECT_TRUE(FolderExists(config));
    EXPECT_EQ(DataFolder(), std::string(std::getenv("XDG_DATA_HOME")) + "/Quillan/");
}

TEST(Paths, FilesAreFoundWithoutRegardToCase)
{
    const std::string folder = lumetra::test::MakeTempDir("case");
    std::ofstream(folder + "/VIZOZER.INI") << "x";
    // These two names differ only in case, so the test needs a file system that keeps them apart.
    std::ofstream(folder + "/Exact.ini") << "x";
    std::ofstream(folder + "/exact.INI") << "x";
    EXPECT_EQ(FindFileNoCase(folder, "vizozer.ini"), folder + "/VIZOZER.INI");
    EXPECT_EQ(FindFileNoCase(folder, "exact.INI"), folder + "/exact.INI") << "an exact match wins";
    EXPECT_EQ(FindFileNoCase(folder, "none.ini"), "");
    EXPECT_EQ(ResolvePathNoCase(folder + "/Vizozer.Ini"), folder + "/VIZOZER.INI");
    // With no match the path comes back unchanged, so it can still name a file to be created;
    // FindFileNoCase gives an empty string instead.
    EXPECT_EQ(ResolvePathNoCase(folder + "/new.ini"), folder + "/new.ini");
}

TEST(Paths, DataFilesFallBackToTheShareFolder)
{
    const std::string share = lumetra::test::MakeTempDir("share");
    std::ofstream(share + "/LUT.bin") << "installed";
    setenv("LUMETRA_SHARE_DIR", share.c_str(), 1);
    EXPECT_EQ(FindDataFile("lut.bin"), share + "/LUT.bin");
    // The temporary stream closes at the end of the statement, so the file is complete before the
    // lookup. The share copy still exists, which makes this a test of precedence.
    std::ofstream(DataFolder() + "lut.bin") << "user";
    EXPECT_EQ(FindDataFile("LUT.bin"), DataFolder() + "lut.bin") << "the user's copy comes first";
    unsetenv("LUMETRA_SHARE_DIR");
    EXPECT_EQ(FindDataFile("CustFilt.dat"), "");
}

} // namespace
