// Typed registry values under the program's key and the last active page.
#include "ui/RegistryHelpers.h"

#include "platform/win32/RegKey.h"

#include <gtest/gtest.h>

namespace {

// Writes values through the registry helpers and reads them back, in part through win32::RegKey as
// a second view of the stored type and size. The fixture creates the key "Typed" under "Tests" and
// keeps its handle in m_key for the typed and string tests. Path, last-page and error-line checks
// work from names alone and do not use that handle.
class RegistryHelpers : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(CreatePellamRegistryKey(&m_key, "Typed", "Tests")); }
    void TearDown() override
    {
        win32::RegCloseKey(m_key);
        // The inner key goes before its parent, so that "Tests" is empty when its turn comes.
        DeletePellamRegistryKey("Typed", "Tests");
        DeletePellamRegistryKey("Tests");
    }
    win32::HKEY m_key = nullptr;
};

TEST_F(RegistryHelpers, KeysLieBesideTheProfileSections)
{
    // The second argument names the parent, so "Tests" comes before "Typed" in the path. The slash
    // belongs to a key name, as only backslashes separate registry keys.
    EXPECT_EQ(PellamRegistryPath("Typed", "Tests"), "Software\\Quillan\\Lumetra/32\\Tests\\Typed");
    EXPECT_EQ(PellamRegistryPath("Last Active Page"), "Software\\Quillan\\Lumetra/32\\Last Active Page");
}

TEST_F(RegistryHelpers, TypedValuesAreWrittenAtExactlyTheirSize)
{
    ASSERT_TRUE(WriteRegistryData(m_key, "S", std::int16_t(-3), true));
    ASSERT_TRUE(WriteRegistryData(m_key, "D", 2.5, true));
    ASSERT_TRUE(WriteRegistryData(m_key, "B", std::uint8_t(7), true));
    win32::RegKey key;
    // Opened by path through a handle of its own, so the check does not depend on the helpers' own
    // reader.
    ASSERT_EQ(key.Open(win32::HKEY_CURRENT_USER, PellamRegistryPath("Typed", "Tests")), win32::ERROR_SUCCESS);
    for (auto [name, size] : {std::pair{"S", 2u}, std::pair{"D", 8u}, std::pair{"B", 1u}}) {
        win32::DWORD type = 0, got = 0;
        ASSERT_EQ(key.QueryInfo(name, &type, &got), win32::ERROR_SUCCESS);
        EXPECT_EQ(type, win32::REG_BINARY) << name;
        EXPECT_EQ(got, size) << name;
    }
    std::int16_t s = 0;
    double d = 0;
    EXPECT_TRUE(ReadRegistryData(m_key, "S", &s, true));
    EXPECT_TRUE(ReadRegistryData(m_key, "D", &d, true));
    EXPECT_EQ(s, -3);
    EXPECT_EQ(d, 2.5);
}

TEST_F(RegistryHelpers, ReadAcceptsBinaryNoLargerThanTheType)
{
    ASSERT_TRUE(WriteRegistryData(m_key, "Short", std::int16_t(0x1234), true));
    ASSERT_TRUE(WriteRegistryData(m_key, "Int", std::int32_t(99), true));
    // Starts at 0 and is compared through a mask, because the short fills only the first two
    // bytes, which are the low half on a little-endian machine.
    std::int32_t wide = 0;
    EXPECT_TRUE(ReadRegistryData(m_key, "Short", &wide, true));
    EXPECT_EQ(wide & 0xFFFF, 0x1234); // only its two bytes were written
    std::int16_t narrow = 0;
    // Four bytes do not fit into an int16_t, so the read is refused and not cut short.
    EXPECT_FALSE(ReadRegistryData(m_key, "Int", &narrow, true));
}

TEST_F(RegistryHelpers, OtherValueTypesAreRefused)
{
    win32::RegKey key(m_key);
    ASSERT_EQ(key.SetDword("Dword", 5), win32::ERROR_SUCCESS);
    ASSERT_EQ(key.SetString("Text", "abc"), win32::ERROR_SUCCESS);
    // Gives the handle back without closing it, as m_key is still used below and is closed in
    // TearDown.
    key.Release();
    std::int32_t value = -1;
    // The DWORD has exactly the four bytes of value, so it is its type that gets it refused.
    EXPECT_FALSE(ReadRegistryData(m_key, "Dword", &value, false));
    EXPECT_FALSE(ReadRegistryData(m_key, "Missing", &value, false));
    QString text;
    EXPECT_TRUE(ReadRegistryString(m_key, "Text", text, true));
    EXPECT_EQ(text, QStringLiteral("abc"));
    char small[3];
    EXPECT_FALSE(
        ReadRegistryString(m_key, "Text", small, sizeof small, false)); // needs 4 with the terminator
    // Three letters and the terminator fill this buffer exactly.
    char fits[4];
    EXPECT_TRUE(ReadRegistryString(m_key, "Text", fits, sizeof fits, false));
    EXPECT_STREQ(fits, "abc");
}

TEST_F(RegistryHelpers, LastActivePageStartsAtZeroAndIsKeptPerSheet)
{
    // 0 stands both for a sheet without an entry and for a saved first page; HasLastActivePage
    // tells the two apart.
    EXPECT_EQ(LoadLastActivePage(QStringLiteral("Experiment Setup")), 0);
    EXPECT_FALSE(HasLastActivePage(QStringLiteral("Experiment Setup")));
    SaveLastActivePage(QStringLiteral("Experiment Setup"), 3);
    SaveLastActivePage(QStringLiteral("Hardware Setup"), 1);
    EXPECT_EQ(LoadLastActivePage(QStringLiteral("Experiment Setup")), 3);
    EXPECT_EQ(LoadLastActivePage(QStringLiteral("Hardware Setup")), 1);
    EXPECT_TRUE(HasLastActivePage(QStringLiteral("Hardware Setup")));
}

TEST_F(RegistryHelpers, ErrorLineNamesOperationCodeAndSystemText)
{
    const QString line = FormatRegistryError(QStringLiteral("OpenPellamRegistryKey: x"), 2);
    // The check stops before the system's own text, whose wording can differ between systems and
    // languages.
    EXPECT_TRUE(line.startsWith(QStringLiteral("OpenPellamRegistryKey: x returned ERROR #2: ")))
        << line.toStdString();
    EXPECT_TRUE(line.endsWith(QLatin1Char('\n')));
    win32::HKEY missing = nullptr;
    EXPECT_FALSE(OpenPellamRegistryKey(&missing, "NoSuchKey"));
    // A failed open leaves no handle behind that would have to be closed.
    EXPECT_EQ(missing, nullptr);
}

} // namespace
