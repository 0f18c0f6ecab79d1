// The server's start-up: registration records, class objects of the object
// map, the lifetime rule and the type library's constant names.
#include "automation/server/ObjectClassList.h"
#include "automation/server/ObjectMap.h"
#include "automation/server/PellamObjectFactory.h"
#include "automation/server/PellamServerModule.h"
#include "automation/server/PellamTypeLib.h"
#include "automation/server/ServerRegistration.h"
#include "libs/qvtg/TgParams.h"
#include "platform/com/ClassRegistry.h"
#include "platform/com/EnumVariant.h"
#include "platform/com/ModuleLock.h"
#include "platform/win32/Registry.h"
#include "tests/automation/RunScript.h"

#include <gtest/gtest.h>

using namespace automation;
using namespace com;

namespace {

// Checks the automation server's start-up: what it writes to the registry, how locks decide when
// the program may end, and what the class list and the type library answer. The fixture gives its
// tests a fixed executable path, a lock count of 0 and a counter in place of the real quit, and
// TearDown takes these process-wide settings back. StartServer comes first and takes a start-up
// lock; EnterAutomationMode may then drop it, after which the release of the last object asks the
// program to quit. Registry reads go through a helper that turns an absent value into a marker
// text, so a failed comparison shows what was missing.
QString Default(const QString& key)
{
    QString value;
    return ServerRegistration::ReadDefaultValue(key, value) ? value : QStringLiteral("<missing>");
}

// Hides the type of the same name inside this namespace, which is why the parameter has to be
// written com::Guid.
QString Guid(const com::Guid& g) { return QString::fromStdString(g.ToString()); }

class ServerModule : public testing::Test
{
protected:
    void SetUp() override
    {
        // A made-up path, so the LocalServer32 values can be compared wherever the tests are
        // built.
        ServerRegistration::SetExecutablePath(QStringLiteral("/opt/lumetra/bin/lumetra"));
        // The count is shared by the whole process; locks left by an earlier test would keep the
        // quit handler from being reached.
        ModuleLock::SetLockCount(0);
        // Counts the requests to quit instead of ending the test program. The lambda holds this
        // fixture, so it must not stay installed after TearDown.
        PellamServerModule::Instance().SetQuitHandler([this] { ++m_quits; });
    }
    void TearDown() override
    {
        PellamServerModule::Instance().Reset();
        // An object released after this test would otherwise call into a fixture that no longer
        // exists.
        ModuleLock::SetQuitHandler({});
        ClassRegistry::Clear();
    }
    int m_quits = 0;
};

TEST_F(ServerModule, RegistryAfterStartShowsTheClassesOfTheObjectMap)
{
    ASSERT_TRUE(PellamServerModule::Instance().StartServer());
    // The order matters: the values are written out first and the hives dropped after that, so the
    // reads below load them from the file and not from memory.
    win32::RegFlushAll();
    win32::RegUnloadHives(); // read back what the hive file holds
    ASSERT_EQ(ObjectMap().size(), kObjectClasses.size());
    // Each class can be reached from its versioned and its version-independent ProgID, and its
    // class id leads back to both. The LocalServer32 value is the bare program path, without an
    // argument.
    for (const ObjectMapEntry& e : ObjectMap()) {
        const QString clsid = Guid(e.clsid);
        EXPECT_EQ(Default(QLatin1String(e.progId)), QLatin1String(e.description)) << e.progId;
        EXPECT_EQ(Default(QLatin1String(e.progId) + QStringLiteral("\\CLSID")), clsid);
        EXPECT_EQ(Default(QLatin1String(e.versionIndependentProgId) + QStringLiteral("\\CLSID")), clsid);
        EXPECT_EQ(Default(QStringLiteral("CLSID\\") + clsid), QLatin1String(e.description));
        EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\ProgID").arg(clsid)), QLatin1String(e.progId));
        EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\VersionIndependentProgID").arg(clsid)),
                  QLatin1String(e.versionIndependentProgId));
        EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\LocalServer32").arg(clsid)),
                  QStringLiteral("/opt/lumetra/bin/lumetra"));
    }
    EXPECT_EQ(Default(QStringLiteral("Pellam32.ProcDilate")), QStringLiteral("Pellam32 ProcErode Class"));
    // One GUID serves twice: as the AppID key and as the class id behind Pellam32.Application.
    const QString app = Guid(APPID_Lumetra);
    EXPECT_EQ(Default(QStringLiteral("AppID\\") + app), QStringLiteral("Lumetra/32"));
    EXPECT_EQ(Default(QStringLiteral("Pellam32.Application\\CLSID")), app);
    EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\ProgID").arg(app)), QStringLiteral("Pellam32.Application"));
    EXPECT_EQ(Default(QStringLiteral("TypeLib\\%1\\3.1").arg(Guid(LIBID_PELLAM32Lib))),
              QStringLiteral("Varnel' Pellam/32 3.1 Type Library"));
}

TEST_F(ServerModule, DialogClassesRegisterAsLocalServersStartedForAutomation)
{
    // A key that already has a default keeps it; LocalServer32 is always rewritten.
    ServerRegistration::SetDefaultValue(QStringLiteral("Pellam32.ExpSetupUI"), QStringLiteral("kept"));
    ASSERT_TRUE(PellamServerModule::Instance().StartServer());
    // The dialog classes come from their own factories and not from the object map, so they are
    // registered in a separate step.
    PellamObjectFactory::UpdateRegistryAll(true);
    PellamObjectFactory* f = PellamObjectFactory::Find(QStringLiteral("Pellam32.ExpSetupUI"));
    ASSERT_NE(f, nullptr);
    const QString clsid = Guid(f->Clsid());
    EXPECT_EQ(Default(QStringLiteral("Pellam32.ExpSetupUI")), QStringLiteral("kept"));
    EXPECT_EQ(Default(QStringLiteral("Pellam32.ExpSetupUI\\CLSID")), clsid);
    // The class id still gets the ProgID as its text; the "kept" default set above belongs to the
    // ProgID key alone.
    EXPECT_EQ(Default(QStringLiteral("CLSID\\") + clsid), QStringLiteral("Pellam32.ExpSetupUI"));
    EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\InprocHandler32").arg(clsid)), QStringLiteral("ole32.dll"));
    // Unlike the classes of the object map, a dialog class is registered with the /Automation
    // argument, which the program recognises as a start for a client.
    EXPECT_EQ(Default(QStringLiteral("CLSID\\%1\\LocalServer32").arg(clsid)),
              QStringLiteral("/opt/lumetra/bin/lumetra /Automation"));
    // A dialog class cannot be created through the class registry in this state, and the answer is
    // an error code with no object.
    ComPtr<Dispatch> dialog;
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.VantorSetupUI"), dialog),
              CLASS_E_CLASSNOTAVAILABLE);

    // A factory without a ProgID has nothing to register: the update reports success but leaves no
    // default value under its class id.
    PellamObjectFactory nameless(UiClassGuid(999), nullptr, true, QString());
    EXPECT_TRUE(nameless.UpdateRegistry(true));
    EXPECT_EQ(Default(QStringLiteral("CLSID\\") + Guid(UiClassGuid(999))), QStringLiteral("<missing>"));
}

// The least object that a creator can hand out. It borrows the interface description of
// EnumVariant because Dispatch needs one; no member is called, and the type alone shows which
// creator ran.
class AppObject : public Dispatch
{
public:
    AppObject() : Dispatch(&EnumVariant::Interface()) {}
};

TEST_F(ServerModule, ClassesNotBuiltAnswerUnavailableAndApplicationResolves)
{
    auto& module = PellamServerModule::Instance();
    // Creators are set by the bare class name, without the "Pellam32." prefix that clients use.
    // This one is in place before the server starts.
    module.SetClassCreator(QStringLiteral("Pellam32App"), [](ComPtr<Dispatch>& out) {
        out = ComPtr<Dispatch>(new AppObject);
        return S_OK;
    });
    ASSERT_TRUE(module.StartServer());
    ComPtr<Dispatch> a, b, c;
    // No creator was set for DocFile, so its version-independent and its versioned ProgID both
    // answer that the class is not available.
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocFile"), a), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.DocFile.3"), a), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.Pellam32App"), b), S_OK);
    // Pellam32.Application is a second name for Pellam32App and reaches the same creator, as the
    // cast below shows.
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.Application"), c), S_OK);
    ASSERT_TRUE(c);
    EXPECT_NE(dynamic_cast<AppObject*>(c.Get()), nullptr);
    // The module outlives the test, so the creator is taken out again and later tests find the
    // class without one.
    module.SetClassCreator(QStringLiteral("Pellam32App"), nullptr);
}

TEST_F(ServerModule, UserStartedProgramOutlivesItsObjectsAndAutomationStartedOneDoesNot)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    {
        // Making an object adds a lock and its release drops one. With the start-up lock the count
        // goes 1, 2, 1, so it does not reach 0.
        ComPtr<EnumVariant> object = EnumVariant::Create({});
    }
    EXPECT_EQ(m_quits, 0); // the start-up lock holds

    // Drops the start-up lock and brings the count to 0 without asking to quit: a hidden program
    // has to wait for its first client.
    module.EnterAutomationMode();
    EXPECT_TRUE(module.StartedByAutomation());
    EXPECT_EQ(ModuleLock::LockCount(), 0);
    {
        ComPtr<EnumVariant> object = EnumVariant::Create({});
        EXPECT_EQ(m_quits, 0);
    }
    // The count went 0, 1, 0, and this time an object's release brought it to 0, which is what
    // asks the program to quit.
    EXPECT_EQ(m_quits, 1);
}

// A client's object made while start-up pumped its events (before the program knew it was
// started for automation): another object's release must not end the program under it.
TEST_F(ServerModule, AnObjectMadeDuringStartUpKeepsTheHiddenProgramUntilItsClientLetsGo)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    // Made before automation mode is entered, so the count is 2: the start-up lock and this
    // object.
    ComPtr<EnumVariant> early = EnumVariant::Create({});
    module.EnterAutomationMode();
    module.EnterAutomationMode(); // a second call drops nothing more
    // What is left belongs to the early object. If the second call had dropped a lock too, the
    // count would be 0 with a client still holding a reference.
    EXPECT_EQ(ModuleLock::LockCount(), 1);
    {
        // Takes the count to 2 and back to 1, so its release must not end the program.
        ComPtr<EnumVariant> later = EnumVariant::Create({});
    }
    EXPECT_EQ(m_quits, 0) << "the program ended while a client held an object";
    early = nullptr;
    EXPECT_EQ(m_quits, 1);
}

TEST_F(ServerModule, VisibleRequestBeforeStartKeepsTheStartUpLock)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    // Has to come before EnterAutomationMode, which then leaves the start-up lock alone, so the
    // program does not count as started by automation and stays when its clients leave.
    module.SetVisibilityRequest(1);
    module.EnterAutomationMode();
    EXPECT_FALSE(module.StartedByAutomation());
    EXPECT_EQ(ModuleLock::LockCount(), 1);
    // Two spellings mark a start for automation. A document name among the arguments does not.
    EXPECT_TRUE(PellamServerModule::IsAutomationCommandLine({QStringLiteral("lumetra"), QStringLiteral("/Automation")}));
    EXPECT_TRUE(PellamServerModule::IsAutomationCommandLine({QStringLiteral("lumetra"), QStringLiteral("-Embedding")}));
    EXPECT_FALSE(PellamServerModule::IsAutomationCommandLine({QStringLiteral("lumetra"), QStringLiteral("x.kxd")}));
}

TEST_F(ServerModule, NoSessionBusLeavesAutomationOffWithoutFailing)
{
    auto& module = PellamServerModule::Instance();
    ASSERT_TRUE(module.StartServer());
    // Nothing listens at this path, so the connection object exists but is not connected, as on a
    // machine without a session bus.
    QDBusConnection none = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                         QStringLiteral("nobus"));
    EXPECT_FALSE(module.StartBusServer(none));
    EXPECT_EQ(module.Bridge(), nullptr);
    ComPtr<Dispatch> a;
    // The class registry works without the bus and still gives its usual answer for a class that
    // has no creator.
    EXPECT_EQ(ClassRegistry::CreateObject(QStringLiteral("Pellam32.QVTG"), a), CLASS_E_CLASSNOTAVAILABLE);
    // Qt keeps connections by name until they are disconnected, even one that never came up.
    QDBusConnection::disconnectFromBus(QStringLiteral("nobus"));
}

TEST(TypeLibConstantNames, NeedTheRegisteredLibrary)
{
    // Registration is shared by the process, and a test that ran earlier may have registered the
    // library.
    com::TypeLib::Unregister(&PellamTypeLib());
    QString out;
    EXPECT_EQ(GetTypeLibConstantName(QStringLiteral("DM_CMD"), 6, out), TYPE_E_LIBNOTREGISTERED);
    // The output is filled even on failure: a caller that shows the text gets the plain number.
    EXPECT_EQ(out, QStringLiteral("6"));
}

TEST(TypeLibConstantNames, NameTheFirstMemberWithTheValue)
{
    ServerRegistration::SetExecutablePath(QStringLiteral("/opt/lumetra/bin/lumetra"));
    // Registers the library without starting the whole server; the lookups below need no more than
    // that.
    ServerRegistration::RegisterTypeLibrary(PellamTypeLib());
    // A value without a matching member comes back as its decimal text, as 123456 does. The last
    // two rows do the same for an interface name and for an enumeration that does not exist; with
    // the library registered these still return S_OK.
    const struct
    {
        const char* enumName;
        std::int32_t value;
        const char* expected;
    } kCases[] = {
        {"DM_CMD", 6, "DM_XDIM"},
        {"DM_CMD", 123456, "123456"},
        {"TG_CMD", 3002, "TGC_ERROR_CODE"},
        {"TG_PROCESS", 1601, "TGP_RESET_TRIGGER_COUNT"},
        {"QVTG_ERROR_CODES", 1472, "EC_DG535_ERROR_MASK"},
        {"QVTG_BRACKET_TYPE", -1, "CUSTOM_BRACKET_DELAY"},
        {"QVTG_TYPES", 2, "QV_STROBIX"},
        {"dataType", 3, "X_FLOAT"},
        {"docType", 2, "dt_TIFF"},
        {"CALIB_USAGE", 3, "CALIB_OFF"},
        {"XCALIBUNIT", 4, "XW_WAVELENGTH"},
        {"YCALIBUNIT", 1, "XW_YSYSTEM"},
        {"CosMethod", 2, "COS_SPATIAL"},
        {"AbsMethod", 1, "ABS_NORMAL"},
        {"ExpFileAccessType", 2, "EXPFA_APPEND"},
        {"ExpSaveOpts", 3, "EXPAS_NOSAVE"},
        {"IDocFile", 1, "1"},
        {"NO_SUCH_ENUM", -5, "-5"},
    };
    for (const auto& c : kCases) {
        QString out;
        EXPECT_EQ(GetTypeLibConstantName(QLatin1String(c.enumName), c.value, out), S_OK);
        EXPECT_EQ(out, QLatin1String(c.expected)) << c.enumName << " " << c.value;
    }
}

TEST(TypeLibDescription, EnumerationsKeepDeclarationOrderAndCounts)
{
    const TypeLib& lib = PellamTypeLib();
    const EnumInfo* cmd = lib.FindEnum(QStringLiteral("TG_CMD"));
    const EnumInfo* proc = lib.FindEnum(QStringLiteral("TG_PROCESS"));
    ASSERT_TRUE(cmd && proc);
// Turns each entry of a list macro into "+1", so a list of three entries becomes 0 +1 +1 +1, which
// is 3. The expected sizes thus follow the lists when entries are added.
#define LUMETRA_COUNT_ONE(name, value, help) +1
    constexpr std::size_t kTgCmds = 0 LUMETRA_TG_CMD_LIST(LUMETRA_COUNT_ONE);
    constexpr std::size_t kTgProcesses = 0 LUMETRA_TG_PROCESS_LIST(LUMETRA_COUNT_ONE);
#undef LUMETRA_COUNT_ONE
    EXPECT_EQ(cmd->members.size(), kTgCmds);
    EXPECT_EQ(proc->members.size(), kTgProcesses);
    // Out of ascending order as declared: the Kestra ids follow 1619.
    auto position = [](const EnumInfo* e, const char* name) {
        for (std::size_t i = 0; i < e->members.size(); ++i)
            if (QLatin1String(e->members[i].name) == QLatin1String(name))
                return static_cast<int>(i);
        return -1;
    };
    // Direct neighbours in the declaration. Sorting the members by value would break such an
    // order, and with it which of two equal values is found first.
    EXPECT_EQ(position(cmd, "TGC_KESTRA_SPECIFIC"), position(cmd, "TGC_FINE_DEL_RES_AUX") + 1);
    EXPECT_LT(position(proc, "TGP_AUX_DELAY"), position(proc, "TGP_BURST_FREQUENCY"));
    EXPECT_EQ(lib.Info().coclasses.size(), kObjectClasses.size());
    // DocFile lists its newest interface and the three older ones.
    EXPECT_EQ(lib.FindCoClass(QStringLiteral("DocFile"))->interfaces.size(), 4u);
    int constants = 0;
    // Walks the constants of the whole library, so the total has to exceed the two enumerations
    // counted above.
    lib.ForEachConstant([&](const EnumMember&, const EnumInfo&) { ++constants; });
    EXPECT_GT(constants, int(kTgCmds + kTgProcesses));
}

TEST(TypeLibDescription, MacrosSeeTheCalibrationAndExperimentOptionConstants)
{
    ASSERT_TRUE(PellamServerModule::Instance().StartServer()); // registers the type library
    QString shown;
    // RunVbScript loads the library by its id, so it has to be registered before the script runs.
    // The constants are used without any declaration in the script.
    const HRESULT hr = lumetra::test::RunVbScript(
        QStringLiteral("MsgBox XW_YSYSTEM & \" \" & COS_TEMPORAL & \" \" & ABS_DUAL & \" \" & EXPFA_OVERWRITE & \" \" & "
                       "EXPAS_AUTO\r\n"),
        &shown);
    EXPECT_EQ(hr, S_OK);
    // RunVbScript adds the line break after the text of each box.
    EXPECT_EQ(shown, QStringLiteral("1 1 2 1 2\n"));
}

// The class list as the registration and the type library answer it: every class in its place,
// its ProgIDs, descriptions and interfaces (default first) as scripts have always found them.
TEST(ObjectClassList, TheObjectMapAndTheTypeLibraryAnswerTheClassesTheyAlwaysDid)
{
    // One class as clients see it. The interfaces are held as one text, parted by single spaces
    // with the default first, so that their order is compared as well.
    struct Row
    {
        const char* coclass;
        const char* progId;
        const char* versionIndependentProgId;
        const char* description;
        const char* help;
        const char* interfaces;
    };
    // The position of a row is part of what is checked, because the class id is made from it:
    // DocFile stands at index 8 and must have CoClassGuid(8). A row put in between would move the
    // ids of the classes after it. Where a class has no version number, as with CursorObj, both
    // ProgIDs are the same.
    const Row rows[] = {
        {"Pellam32App", "Pellam32.Pellam32App.2", "Pellam32.Pellam32App", "Pellam32App Class",
         "Varnel' Application Class", "IPellam32App2 IPellam32App"},
        {"QVIP", "Pellam32.QVIP.1", "Pellam32.QVIP", "QVIP Class", "QVIP Class", "IQVIP"},
        {"QVTG", "Pellam32.QVTG.1", "Pellam32.QVTG", "QVTG Class", "QVTG Class", "IQVTG"},
        {"QVDP", "Pellam32.QVDP.1", "Pellam32.QVDP", "QVDP Class", "QVDP Class", "IQVDP"},
        {"DocInfo", "Pellam32.DocInfo.1", "Pellam32.DocInfo", "DocInfo Class", "Varnel' DocInfo Class",
         "IDocInfo"},
        {"ExpSetup", "Pellam32.ExpSetup.2", "Pellam32.ExpSetup", "ExpSetup Class", "Varnel' ExpSetup Class",
         "IExpSetup2 IExpSetup"},
        {"DocWindow", "Pellam32.DocWindow.2", "Pellam32.DocWindow", "DocWindow Class",
         "Varnel' Doc Window Class", "IDocWindow2 IDocWindow"},
        {"DocWindows", "Pellam32.DocWindows.2", "Pellam32.DocWindows", "DocWindows Collection Class",
         "Varnel' DocWindows Class", "IDocWindows2 IDocWindows"},
        {"DocFile", "Pellam32.DocFile.3", "Pellam32.DocFile", "DocFile Class", "Varnel' DocFile Class",
         "IDocFile4 IDocFile3 IDocFile2 IDocFile"},
        {"DocFiles", "Pellam32.DocFiles.1", "Pellam32.DocFiles", "DocFiles Collection Class",
         "Varnel' DocFiles Class", "IDocFiles"},
        {"PrintWindow", "Pellam32.PrintWindow.1", "Pellam32.PrintWindow", "Print Window Class",
         "Varnel' PrintWindow Class", "IPrintWindow"},
        {"PrintWindows", "Pellam32.PrintWindows.1", "Pellam32.PrintWindows", "Print Windows Collection Class",
         "Varnel' PrintWindows Class", "IPrintWindows"},
        {"ValidRange", "Pellam32.ValidRange.2", "Pellam32.ValidRange", "Valid Range Class",
         "Varnel' ValidRange Class", "IValidRange2 IValidRange"},
        {"ROIRect", "Pellam32.ROIRect.1", "Pellam32.ROIRect", "ROIRect Class", "ROIRect Class", "IROIRect"},
        {"CalibObj", "Pellam32.CalibObj.1", "Pellam32.CalibObj", "CalibObj Class", "CalibObj Class",
         "ICalibObj"},
        {"CursorObj", "Pellam32.CursorObj", "Pellam32.CursorObj", "CursorObj Class", "Varnel' Cursor Class",
         "ICursorObj"},
        {"ProcessManager", "Pellam32.ProcessManager", "Pellam32.ProcessManager", "ProcessManager Class",
         "ProcessManager Class", "IProcess"},
        {"ProcInput", "Pellam32.ProcInput.1", "Pellam32.ProcInput", "Pellam32 Process input specifier",
         "ProcInput Class", "IProcInput"},
        {"ProcMath", "Pellam32.ProcMath.1", "Pellam32.ProcMath", "Pellam32 ProcessMath object",
         "ProcMath Class", "IProcMath"},
        {"ProcBinSkip", "Pellam32.ProcBinSkip", "Pellam32.ProcBinSkip", "Pellam32 ProcBinskip object",
         "ProcBinSkip Class", "IProcImage"},
        {"ProcClipThresh", "Pellam32.ProcClipThresh", "Pellam32.ProcClipThresh",
         "Pellam32 ProcClipThresh Class", "ProcClipThresh Class", "IProcImage"},
        {"ProcCrossSect", "Pellam32.ProcCrossSect", "Pellam32.ProcCrossSect", "Pellam32 ProcCrossSect Class",
         "ProcCrossSect Class", "IProcImage"},
        {"ProcDilate", "Pellam32.ProcDilate", "Pellam32.ProcDilate", "Pellam32 ProcErode Class",
         "ProcDilate Class", "IProcImageKernel"},
        {"ProcErode", "Pellam32.ProcErode", "Pellam32.ProcErode", "Pellam32 ProcErode Class",
         "ProcErode Class", "IProcImageKernel"},
        {"ProcFilter", "Pellam32.ProcFilter", "Pellam32.ProcFilter", "Pellam32 ProcFilter Class",
         "ProcFilter Class", "IProcImageKernel"},
        {"ProcHistogram", "Pellam32.ProcHistogram", "Pellam32.ProcHistogram", "Pellam32 ProcHistogram Class",
         "ProcHistogram Class", "IProcImage"},
        {"ProcLUT", "Pellam32.ProcLUT", "Pellam32.ProcLUT", "Pellam32 ProcLUT Class", "ProcLUT Class",
         "IProcImage"},
        {"ProcSobel", "Pellam32.ProcSobel", "Pellam32.ProcSobel", "Pellam32 ProcSobel Class",
         "ProcSobel Class", "IProcImageKernel"},
        {"ProcOrient", "Pellam32.ProcOrient", "Pellam32.ProcOrient", "Pellam32 ProcessOrientation object",
         "ProcOrient Class", "IProcImage"},
        {"PellamColorTable", "Pellam32.PellamColorTable.1", "Pellam32.PellamColorTable",
         "Pellam Color Table Class", "Varnel' Color Table Class", "IPellamColorTable"},
        {"ArrayConverter", "Pellam32.ArrayConverter.1", "Pellam32.ArrayConverter",
         "Pellam Array Converter Class", "ArrayConverter Class", "IArrayConverter"},
        {"ContDiag", "Pellam32.ContDiag.1", "Pellam32.ContDiag", "Pellam Controller Diagnostic Class",
         "ContDiag Class", "IContDiag"},
    };
    // A class added later takes the next place; these keep theirs.
    ASSERT_GE(ObjectMap().size(), std::size(rows));
    const com::TypeLib& lib = PellamTypeLib();
    // Classes beyond the table are checked for consistency alone: the index, the class id made
    // from it, and a type library entry with the same id. Their texts are not fixed here.
    for (std::size_t i = std::size(rows); i < ObjectMap().size(); ++i) {
        const ObjectMapEntry& e = ObjectMap()[i];
        EXPECT_EQ(e.index, int(i)) << e.coclass;
        EXPECT_EQ(e.clsid, CoClassGuid(std::uint16_t(i))) << e.coclass;
        const com::CoClassInfo* info = lib.FindCoClass(QLatin1String(e.coclass));
        ASSERT_NE(info, nullptr) << e.coclass;
        EXPECT_EQ(info->clsid, e.clsid) << e.coclass;
    }
    for (std::size_t i = 0; i < std::size(rows); ++i) {
        const Row& row = rows[i];
        // The size check above guarantees that this index exists for each row.
        const ObjectMapEntry& e = ObjectMap()[i];
        EXPECT_EQ(e.index, int(i));
        EXPECT_STREQ(e.coclass, row.coclass);
        EXPECT_STREQ(e.progId, row.progId);
        EXPECT_STREQ(e.versionIndependentProgId, row.versionIndependentProgId);
        EXPECT_STREQ(e.description, row.description) << row.coclass;
        EXPECT_EQ(e.clsid, CoClassGuid(std::uint16_t(i)));
        // Found by name and not by position, so the two lists are joined through the class name
        // and then compared by id.
        const com::CoClassInfo* info = lib.FindCoClass(QLatin1String(row.coclass));
        ASSERT_NE(info, nullptr) << row.coclass;
        EXPECT_EQ(info->clsid, e.clsid);
        // The type library's help text is separate from the description used for registration, and
        // the two may differ, as they do for DocFile.
        EXPECT_STREQ(info->help, row.help) << row.coclass;
        QStringList names;
        for (const com::InterfaceInfo* itf : info->interfaces)
            names << QLatin1String(itf->name);
        // Joining keeps the order, so a change of the default interface fails here even when the
        // set of interfaces stays the same.
        EXPECT_EQ(names.join(QLatin1Char(' ')), QLatin1String(row.interfaces)) << row.coclass;
    }
}

} // namespace
