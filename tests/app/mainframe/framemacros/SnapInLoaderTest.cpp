// Snap-ins found in the trusted snap-in folder: the Tools item and command of a plugin, the
// name retry with the prefix, and plugins that fail cleanly.
#include "app/mainframe/SnapInLoader.h"
#include "platform/framework/base/CmdUI.h"
#include "platform/framework/docview/FrameWnd.h"
#include "platform/framework/bars/ToolBar.h"
#include "platform/win32/Module.h"
#include "tests/common/TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <fstream>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace app;

namespace {

// The test library picks a behaviour by the first nine characters of these ids, such as
// "{11111111", so they must agree with LumetraCreateSnapIn. The tests also compare them with
// ToString(), so braces and case count too.
const char* const kPlain = "{11111111-1111-1111-1111-111111111111}";
const char* const kMixed = "{22222222-2222-2222-2222-222222222222}";
const char* const kPrefixed = "{33333333-3333-3333-3333-333333333333}";

struct SnapInFixture : ::testing::Test {
    void SetUp() override
    {
        // The trailing slash is needed because file names are appended directly to this string.
        folder = lumetra::test::MakeTempDir("snapins") + "/";
        const std::string built = lumetra::test::BinaryDir() + "/bin/libtestsnapin.so";
        // QFile::copy does not overwrite an existing file, so this relies on the temporary folder
        // being new for each test.
        ASSERT_TRUE(QFile::copy(QString::fromStdString(built), QString::fromStdString(folder + "libtestsnapin.so")));
        ::chmod((folder + "libtestsnapin.so").c_str(), 0755);
        // The file name matches the entry for 200 in the manifest's [Bitmaps] section, and 200 is
        // the id the plugin answers for size 16.
        QImage image(16, 15, QImage::Format_RGB32);
        image.fill(Qt::blue);
        ASSERT_TRUE(image.save(QString::fromStdString(folder + "tool.png")));
        SetSnapInFolder(folder);
        frame = new fw::CFrameWnd;
        ASSERT_TRUE(frame->LoadFrame(0));
        ASSERT_TRUE(bar.Create(frame, fw::WS_CHILD | fw::WS_VISIBLE | fw::CBRS_TOP, 59999));
    }
    void TearDown() override
    {
        // The items go first, while the frame, menu and tool bar they were loaded into still
        // exist. The folder is reset last so that it does not carry over to later tests.
        items.clear();
        frame->DestroyWindow();
        QApplication::processEvents();
        SetSnapInFolder({});
    }
    void writeManifest(const std::string& name, const char* classId, const std::string& required = "{BCBC1AE2-FAA0-11D0-9A86-0040052C9703}")
    {
        std::ofstream out(folder + name);
        // The text for 101 contains a backslash and an n as two characters, not a line break, so
        // it stays on one manifest line. The loader splits there: "Runs the test tool" becomes the
        // status text and "Test Tool" the tooltip.
        out << "[SnapIn]\nClassId=" << classId << "\nLibrary=libtestsnapin.so\n"
            << "Implements={6AE74760-83C6-11D0-A2A7-000000000000}\nRequires=" << required << "\n"
            << "[Strings]\n100=&Test Tool\n101=Runs the test tool\\nTest Tool\n[Bitmaps]\n200=tool.png\n";
    }
    int load()
    {
        SnapInHostFrame host;
        host.frame = frame;
        host.toolBar = &bar;
        // The loader gets a callback instead of a finished menu, so toolsMenus shows whether and
        // how often it asked for one. The counter is not reset between calls of load().
        host.createToolsMenu = [this] {
            ++toolsMenus;
            tools = frame->AddMenu(QStringLiteral("&Tools"));
            return tools;
        };
        return LoadSnapIns(host, items);
    }
    // The plugin's counters are statics of the library, so this must reach the same loaded
    // instance as the snap-in under test. The extra reference is given back before returning, so
    // the pointer may only be called while an item keeps the library loaded.
    template <typename F>
    F plugin(const char* name)
    {
        win32::HMODULE module = win32::LoadLibrary((folder + "libtestsnapin.so").c_str());
        F f = reinterpret_cast<F>(win32::GetProcAddress(module, name));
        win32::FreeLibrary(module);
        return f;
    }

    std::string folder;
    fw::CFrameWnd* frame = nullptr;
    fw::CToolBar bar;
    QMenu* tools = nullptr;
    int toolsMenus = 0;
    std::vector<std::unique_ptr<SnapInItem>> items;
};

} // namespace

TEST_F(SnapInFixture, APluginInTheFolderAddsItsToolsItemButtonAndCommand60000)
{
    writeManifest("a.snapin", kPlain);
    EXPECT_EQ(load(), 16);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0]->commandId, 60000u);
    ASSERT_NE(tools, nullptr);
    ASSERT_EQ(tools->actions().size(), 1);
    EXPECT_EQ(tools->actions()[0]->text(), QStringLiteral("&Test Tool"));
    EXPECT_EQ(bar.CommandToIndex(60000), 0);
    EXPECT_FALSE(items[0]->bitmap.isNull());
    EXPECT_EQ(items[0]->StatusText(), QStringLiteral("Runs the test tool"));
    EXPECT_EQ(items[0]->ToolTipText(), QStringLiteral("Test Tool"));

    SnapInItem* item = FindSnapIn(items, 60000);
    ASSERT_EQ(item, items[0].get());
    EXPECT_EQ(FindSnapIn(items, 60001), nullptr);
    // The test compares with an earlier reading because the counter belongs to the library and not
    // to a single snap-in object.
    const int before = plugin<int (*)()>("TestSnapInCommandCount")();
    // Only the address matters: the plugin stores the pointer it receives, so equality shows that
    // the host arrives unchanged.
    int host = 0;
    item->OnCommand(&host);
    EXPECT_EQ(plugin<int (*)()>("TestSnapInCommandCount")(), before + 1);
    EXPECT_EQ(plugin<void* (*)()>("TestSnapInLastHost")(), &host);

    fw::CCmdUI ui;
    ui.m_nID = 60000;
    // The switch sets the value that the plugin's IsEnabled answers, and OnUpdateCommand carries
    // it into the CCmdUI. The second round also leaves the static at 1.
    plugin<void (*)(int)>("TestSnapInSetEnabled")(0);
    item->OnUpdateCommand(&ui);
    EXPECT_FALSE(ui.m_bEnabled);
    plugin<void (*)(int)>("TestSnapInSetEnabled")(1);
    item->OnUpdateCommand(&ui);
    EXPECT_TRUE(ui.m_bEnabled);
}

TEST_F(SnapInFixture, TwoPluginsShareOneToolsMenuInFileOrderAndPrefixedNamesResolveOnRetry)
{
    // The manifests are written in reverse, so the order a, b in items cannot come from the order
    // of creation.
    writeManifest("b.snapin", kPrefixed);
    writeManifest("a.snapin", kPlain);
    load();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(toolsMenus, 1);
    EXPECT_EQ(items[0]->classId.ToString(), kPlain);
    EXPECT_EQ(items[1]->classId.ToString(), kPrefixed);
    EXPECT_EQ(items[1]->commandId, 60001u);
    // For this class a plain name yields -1 and only prefixed names yield 1 to 8, so positive ids
    // prove that the retry took place.
    for (std::int32_t id : items[1]->driver->ids)
        EXPECT_GT(id, 0);
    EXPECT_EQ(tools->actions().size(), 2);
}

TEST_F(SnapInFixture, APluginWithMixedNamesFailsCleanly)
{
    writeManifest("a.snapin", kMixed);
    load();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(toolsMenus, 0);
    EXPECT_EQ(bar.GetButtonCount(), 0);

    // The set fails as a whole; after the retry only the prefixed name has an id.
    SnapInCatalog catalog({CATID_PellamSnapInHost});
    // Finding the class in the catalog shows that the manifest itself qualifies and that the
    // failure comes from the names.
    com::Guid id;
    ASSERT_TRUE(catalog.Next(id));
    SnapInItem item(*catalog.Find(id), 60000);
    ASSERT_TRUE(item.driver);
    // The plain pass finds GetBitmapID as 1 but not OnCommand. In the retry "QVSnapIn_GetBitmapID"
    // is unknown and gives -1, while "QVSnapIn_OnCommand" gives 6.
    EXPECT_EQ(item.driver->ids[SnapInDriver::GetBitmapID], -1);
    EXPECT_GT(item.driver->ids[SnapInDriver::OnCommand], 0);
    EXPECT_EQ(item.BitmapId(16), -1);
    EXPECT_TRUE(item.driver->failed);
    // A failed snap-in is not called again and has no texts.
    const int before = plugin<int (*)()>("TestSnapInCommandCount")();
    item.OnCommand(nullptr);
    EXPECT_EQ(plugin<int (*)()>("TestSnapInCommandCount")(), before);
    EXPECT_TRUE(item.StatusText().isEmpty());
}

TEST_F(SnapInFixture, ManifestsThatDoNotQualifyAreSkipped)
{
    struct Case {
        const char* what;
        std::function<void()> arrange;
    };
    const Case cases[] = {
        {"another host's category", [&] { writeManifest("a.snapin", kPlain, "{01234567-89AB-CDEF-0123-456789ABCDEF}"); }},
        {"a class the library does not serve", [&] { writeManifest("a.snapin", "{44444444-4444-4444-4444-444444444444}"); }},
        {"a manifest others may write", [&] { writeManifest("a.snapin", kPlain); ::chmod((folder + "a.snapin").c_str(), 0666); }},
        {"a library outside the folder", [&] {
             // writeManifest always names the library inside the folder, so this case writes its
             // own text. The stream closes when the lambda ends, before load() reads the file.
             std::ofstream out(folder + "a.snapin");
             out << "[SnapIn]\nClassId=" << kPlain << "\nLibrary=../libtestsnapin.so\n"
                 << "Implements={6AE74760-83C6-11D0-A2A7-000000000000}\n";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange();
        // Items of a failed case must not make the next one fail as well.
        items.clear();
        load();
        EXPECT_TRUE(items.empty());
        EXPECT_EQ(toolsMenus, 0);
        // Rewriting an existing file keeps its mode, so without this removal the last case would
        // inherit 0666 and could be skipped for the wrong reason.
        std::remove((folder + "a.snapin").c_str());
    }
}

TEST_F(SnapInFixture, AnEmptyFolderGivesNoSnapInsAndNoToolsMenu)
{
    // The folder still holds the library and the picture from SetUp; what it lacks is a manifest.
    load();
    EXPECT_TRUE(items.empty());
    EXPECT_EQ(toolsMenus, 0);
}
