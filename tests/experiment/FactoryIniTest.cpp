// The factory-defaults INI file: version and value checks of the loader, the
// controller it configures, the aligned file the writer makes and its read-back,
// and the first start from the shipped file.
#include "ExpTestSupport.h"

#include "experiment/FactoryIni.h"
#include "experiment/NonGatedExposure.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "tests/common/TestEnv.h"

#include <QFile>
#include <QTextStream>
#include <map>

namespace {

// A valid file for the simulated camera; cases replace single lines.
const char kBaseIni[] = R"([Information]
INI_Version=2.0
NumberOfControllers=1

[Controller 1]
ExposureTime=0.25
ControllerType=10
ControllerVersion=0
DetectorType=2
InterfaceType=20
IOaddress=1792
InterruptLevel=10
DefaultADCtype=1
DefaultADCrate=2
DefaultADCresolution=0
ComputerBus=2
DefaultControllerGain=2
DefaultEdgeTrigger=1
DefaultBitAdjust=0
DefaultShutterType=1
DefaultReadoutMode=1
DefaultMinBlkSize=4
DefaultNumberMinBlocks=500
DefaultNumberOfStripsPerClean=1
DefaultRotateFlag=0
DefaultReverseFlag=0
DefaultFlipFlag=0
ControllerName=Test camera
QVInvoiceNumber=INV-7
SystemCreationDate=01JAN2026
DetectorSerialNumber=D-1
ControllerSerialNumber=C-1
TypeOfPulser=None
COMMENT1=first
COMMENT2=
COMMENT3=
COMMENT4=
COMMENT5=
)";

// Keeps the last state set for each command id. The tests read it with at(), which throws for an
// id that was never set, so a command the loader did not touch fails the test instead of passing
// for disabled.
struct CommandLog : hw::ICommandEnable
{
    std::map<uint32_t, bool> enables;
    void SetCommandEnable(uint32_t id, bool enable) override { enables[id] = enable; }
};

// Adds a command log, a temporary folder and a clean registry key to the simulated hardware. No
// controller is made during setup, so a test that finds one after loading a file knows that the
// loader created it.
class FactoryIniTest : public SimulatedController
{
protected:
    void SetUp() override
    {
        // The base setup has to run first, because it creates the settings object. It also
        // registers services without a command target; the registration below replaces that set as
        // a whole, which is why the settings pointer is given again.
        SimulatedController::SetUp();
        hw::HardwareServices s;
        s.settings = settings.get();
        // The hardware layer gets a pointer to a member of the fixture. The base TearDown clears
        // the services before the members are destroyed, so the pointer does not outlive the log.
        s.commands = &commands;
        hw::SetHardwareServices(s);
        folder = QString::fromStdString(lumetra::test::MakeTempDir("ini"));
        // This key lies outside the temporary folder and may remain from an earlier test. Without
        // the deletion, FactoryKeyExists could report a key that the current test never wrote.
        win32::RegKey root;
        if (root.Open(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath()) == 0)
            root.DeleteSubKey("Factory INI Settings");
    }
    // The base file with each "key=" line of the replacements swapped (an empty replacement drops the line).
    QString WriteIni(const QString& name, const std::map<QString, QString>& replacements = {})
    {
        QStringList lines = QString::fromLatin1(kBaseIni).split('\n');
        for (const auto& [key, line] : replacements) {
            // A line matches only by its key and the equals sign at its start, and a key that is
            // not in the base file changes nothing. To add a key, put it after a line break in the
            // replacement of another one, as the OriginalCustomerName case does.
            for (int i = 0; i < lines.size(); ++i)
                if (lines[i].startsWith(key + "=")) lines[i] = line;
        }
        const QString path = folder + "/" + name;
        // The file object closes when the function returns, so the whole text is on disk before
        // the caller hands the path to the loader.
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(lines.join('\n').toLatin1());
        return path;
    }
    static bool FactoryKeyExists()
    {
        win32::RegKey key;
        return key.Open(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\Factory INI Settings",
                        win32::KEY_READ) == 0;
    }
    // Joins caption and text so that one comparison checks the kind, wording, number and order of
    // the messages. An empty list means that the user was shown nothing.
    static std::vector<QString> Messages()
    {
        std::vector<QString> out;
        for (const auto& r : fw::MessageBoxService::Log())
            out.push_back(r.caption + ": " + r.text);
        return out;
    }

    CommandLog commands;
    QString folder;
};

// Refusals come in several forms: a wrong or absent version is silent, a bad controller count
// spoils the common data, a missing or unlisted value is reported as "No Entry", and a number
// outside its range is quoted as written in the file. In each case no controller and no registry
// key may remain, so the loader has to check the whole record before it applies any of it.
TEST_F(FactoryIniTest, RefusedFilesLoadNothing)
{
    struct Case
    {
        const char* what;
        std::map<QString, QString> replacements;
        std::vector<QString> messages; // %1 is the path, the file read
    } cases[] = {
        {"version 1.5", {{"INI_Version", "INI_Version=1.5"}}, {}},
        {"no version", {{"INI_Version", ""}}, {}},
        {"17 controllers",
         {{"NumberOfControllers", "NumberOfControllers=17"}},
         {"ERROR: Can Not Read Common Data From %1"}},
        {"more controllers than an int counts",
         {{"NumberOfControllers", "NumberOfControllers=10000000000000"}},
         {"ERROR: Can Not Read Common Data From %1"}},
        {"address 768 on an ISA card",
         {{"InterfaceType", "InterfaceType=2"}, {"IOaddress", "IOaddress=768"}},
         {"ERROR: No Entry In %1 For Controller #1 : IOaddress"}},
        {"unlisted ADC rate",
         {{"DefaultADCrate", "DefaultADCrate=14"}},
         {"ERROR: No Entry In %1 For Controller #1 : DefaultADCrate"}},
        {"missing readout mode",
         {{"DefaultReadoutMode", ""}},
         {"ERROR: No Entry In %1 For Controller #1 : DefaultReadoutMode"}},
        {"interface 1 written as such",
         {{"InterfaceType", "InterfaceType=1"}},
         {"ERROR: No Entry In %1 For Controller #1 : InterfaceType"}},
        {"an exposure of 1e300 s",
         {{"ExposureTime", "ExposureTime=1e300"}},
         {"ERROR: Value Out Of Range In %1 For Controller #1 : ExposureTime = 1e300"}},
        {"a negative exposure",
         {{"ExposureTime", "ExposureTime=-0.5"}},
         {"ERROR: Value Out Of Range In %1 For Controller #1 : ExposureTime = -0.5"}},
        {"a negative block size, after the customer's name was read",
         {{"INI_Version", "INI_Version=2.0\nOriginalCustomerName=Someone"},
          {"DefaultMinBlkSize", "DefaultMinBlkSize=-4"}},
         {"ERROR: Value Out Of Range In %1 For Controller #1 : DefaultMinBlkSize = -4"}},
        {"a version beyond 32 bits",
         {{"ControllerVersion", "ControllerVersion=99999999999"}},
         {"ERROR: Value Out Of Range In %1 For Controller #1 : ControllerVersion = 99999999999"}},
    };
    for (const Case& k : cases) {
        // The cases share one fixture, so the log has to be emptied or the messages of earlier
        // cases would be compared too.
        fw::MessageBoxService::ClearLog();
        const QString path = WriteIni("refused.ini", k.replacements);
        EXPECT_FALSE(LoadFactoryIniFile(0, path)) << k.what;
        std::vector<QString> expected;
        for (const QString& m : k.messages)
            expected.push_back(m.arg(path));
        EXPECT_EQ(Messages(), expected) << k.what;
        EXPECT_EQ(GetControllerCount(), 0) << k.what;
        EXPECT_FALSE(FactoryKeyExists()) << k.what << ": nothing reaches the registry";
    }
    fw::MessageBoxService::ClearLog();
    // A file that does not exist is refused without a message, so the caller has only the false
    // result to go by.
    EXPECT_FALSE(LoadFactoryIniFile(0, folder + "/missing.ini"));
    EXPECT_TRUE(Messages().empty());
}

TEST_F(FactoryIniTest, AcceptedFileConfiguresControllerOne)
{
    const QString path = WriteIni("good.ini");
    ASSERT_TRUE(LoadFactoryIniFile(0, path));
    EXPECT_EQ(Messages(), std::vector<QString>{"INFORMATION: Factory Defaults Loaded From " + path});
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(GetCurrentControllerNumber(), 1);
    EXPECT_EQ(c->GetControllerType(c), 10);
    EXPECT_EQ(c->GetCcdChip(c), 2);
    // The file gives the exposure in seconds, and units 3 keep the 0.25 as it is. The writer test
    // below uses units 2, where 500 stands for 0.5 s.
    EXPECT_EQ(c->GetExposureUnits(c), 3);
    EXPECT_NEAR(c->GetExposureTime(c), 0.25, 1e-6);
    EXPECT_EQ(c->GetMinBlock(c), 4);
    EXPECT_EQ(c->GetNumMinBlocks(c), 500);
    EXPECT_TRUE(commands.enables.at(32785)) << "Acquire";
    win32::RegKey key;
    ASSERT_EQ(key.Open(win32::HKEY_CURRENT_USER, ProgramRegistryKeyPath() + "\\Factory INI Settings"), 0);
    std::string text;
    // The registry names differ from the keys in the file: QVInvoiceNumber is stored as
    // InvoiceNumber and COMMENT1 as Comment1.
    EXPECT_EQ(key.QueryString("InvoiceNumber", text), 0);
    EXPECT_EQ(text, "INV-7");
    EXPECT_EQ(key.QueryString("Comment1", text), 0);
    EXPECT_EQ(text, "first");
}

TEST_F(FactoryIniTest, RecordReadsDefaultsAndOldNumbers)
{
    FactoryDefaultsRecord r;
    ASSERT_TRUE(ReadFactoryIniRecord(
        0, WriteIni("iface5.ini", {{"InterfaceType", "InterfaceType=5"}, {"ExposureTime", ""}}), r));
    // The result 1 comes only from translating the 5. A file that says InterfaceType=1 is refused,
    // as the table of refused files shows.
    EXPECT_EQ(r.interfaceType, 1) << "interface 5 is the old number of interface 1";
    EXPECT_EQ(r.ioAddress, 1792);
    EXPECT_EQ(r.interruptLevel, 10);
    EXPECT_FLOAT_EQ(r.exposureSeconds, 0.1f) << "default exposure";
    // This key and the next two are not in the base file, so the values checked are the reader's
    // defaults.
    EXPECT_EQ(r.controllerGpibAddress, 1);
    EXPECT_EQ(r.imageDisplay, 1);
    EXPECT_EQ(r.userDefinedChip, 0);
    // A user-defined chip (-1) makes the chip and timing keys required.
    EXPECT_FALSE(ReadFactoryIniRecord(0, WriteIni("custom.ini", {{"DetectorType", "DetectorType=-1"}}), r));
    // Interface 20 needs neither address nor interrupt.
    ASSERT_TRUE(ReadFactoryIniRecord(0, WriteIni("pci.ini", {{"IOaddress", "IOaddress=768"}}), r));
    // Interface 2 refuses the address 768, but interface 20 ignores the key, and the record holds
    // 0 instead of the number in the file.
    EXPECT_EQ(r.ioAddress, 0);
    EXPECT_FALSE(FactoryKeyExists()) << "reading the record writes nothing";
}

TEST_F(FactoryIniTest, OnlyTheChosenControllerSectionIsRead)
{
    QString path = WriteIni("two.ini", {{"NumberOfControllers", "NumberOfControllers=2"}});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Section 2 is left incomplete on purpose. Loading with number 0 takes section 1 and must
    // succeed, which shows that section 2 is not checked; asking for number 2 then fails on its
    // missing keys.
    file.write("\n[Controller 2]\nControllerType=10\n"); // everything else missing
    // Closing writes the appended section to disk before the loader opens the same path.
    file.close();
    ASSERT_TRUE(LoadFactoryIniFile(0, path));
    // The file announces two controllers, but one load configures just one.
    EXPECT_EQ(GetControllerCount(), 1);
    EXPECT_FALSE(LoadFactoryIniFile(2, path));
    EXPECT_FALSE(LoadFactoryIniFile(3, path)) << "past NumberOfControllers";
}

TEST_F(FactoryIniTest, WrittenFileIsAlignedAndReadsBack)
{
    ControllerFunctionTable* c = MakeController(2);
    ASSERT_NE(c, nullptr);
    // Units 2 count thousandths of a second, so 500.0 has to be collected as 0.5 s.
    c->SetExposureUnits(c, 2);
    c->SetExposureTime(c, 500.0);
    c->SetSoftwareTrigger(c, 1); // a configured controller has its edge trigger set
    FactoryDefaultsRecord record;
    // What the controller cannot supply, such as the names and comments, is filled in by the
    // caller before CollectFactoryDefaults adds the current controller's settings.
    record.controllerNumber = 1;
    record.createdByTextId = kFactoryOriginTextId;
    record.controllerName = "Bench camera";
    record.comments[0] = QString(200, 'x'); // cut to 160
    ASSERT_TRUE(CollectFactoryDefaults(record));
    EXPECT_FLOAT_EQ(record.exposureSeconds, 0.5f);
    const QString customer = "Lab 4";
    const QString path = folder + "/written.ini";
    ASSERT_TRUE(WriteFactoryIniFile(path, &customer, record))
        << (Messages().empty() ? QString() : Messages().back()).toStdString();

    QFile written(path);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    const QString text = QString::fromLatin1(written.readAll());
    QFile expectedFile(QString::fromStdString(lumetra::test::SourceDir() + "/tests/experiment/data/written.ini"));
    ASSERT_TRUE(expectedFile.open(QIODevice::ReadOnly));
    // The whole text is compared, including spacing and line order. A deliberate change to the
    // writer's layout therefore needs the same change in tests/experiment/data/written.ini.
    EXPECT_EQ(text.toStdString(), QString::fromLatin1(expectedFile.readAll()).toStdString());

    // Read back into a fresh controller and collected again.
    UnloadControllerManager();
    // The old controller already holds the expected values, so it has to go first. Otherwise the
    // comparison would succeed even if loading the file set nothing.
    hw::ResetControllerTableForTests();
    ASSERT_NE(LoadControllerManager(), 0);
    ASSERT_TRUE(LoadFactoryIniFile(0, path))
        << (Messages().empty() ? QString() : Messages().back()).toStdString();
    FactoryDefaultsRecord back;
    ASSERT_TRUE(CollectFactoryDefaults(back));
    // The clocks' default values are not written; they come back as the current clocks.
    record.horzDefaultClock = record.horzCurrentClock;
    record.vertDefaultClock = record.vertCurrentClock;
    // Turns the numeric fields into one list so that a single comparison covers them. The casts
    // are needed because a braced list does not accept an integer variable as a double. Equality
    // is exact, which suits the exposure because 0.5 has an exact binary form.
    const auto fields = [](const FactoryDefaultsRecord& r) {
        return std::vector<double>{r.exposureSeconds,         double(r.controllerType),
                                   double(r.detectorType),    double(r.interfaceType),
                                   double(r.adcType),         double(r.adcRate),
                                   double(r.adcResolution),   double(r.gain),
                                   double(r.bitAdjust),       double(r.shutterType),
                                   double(r.readoutMode),     double(r.minBlockSize),
                                   double(r.numberMinBlocks), double(r.rotate),
                                   double(r.reverse),         double(r.flip),
                                   r.detectorTemperature};
    };
    EXPECT_EQ(fields(back), fields(record));
}

TEST_F(FactoryIniTest, AnExistingFileIsKeptWhenTheUserSaysNo)
{
    ASSERT_NE(MakeController(), nullptr);
    FactoryDefaultsRecord record;
    ASSERT_TRUE(CollectFactoryDefaults(record));
    const QString path = WriteIni("keep.ini");
    // The answer has to be queued before the call, because WriteFactoryIniFile asks its question
    // while it runs. Answering no makes it return false and leave the old file in place.
    fw::MessageBoxService::QueueAnswer(fw::IDNO);
    EXPECT_FALSE(WriteFactoryIniFile(path, nullptr, record));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), QByteArray(kBaseIni).left(file.size()));
}

TEST_F(FactoryIniTest, CollectingNeedsAController)
{
    FactoryDefaultsRecord record;
    // The 77 is a marker: a failed collection must leave the caller's record unchanged, not half
    // filled.
    record.gain = 77;
    EXPECT_FALSE(CollectFactoryDefaults(record));
    EXPECT_EQ(record.gain, 77);
}

// Follows a first start from end to end: the file name is looked up, the file is loaded with
// number 0, and the loader creates the controller and enables the command. The test makes no
// controller itself.
TEST_F(FactoryIniTest, FirstStartWithAnEmptyConfigurationCreatesTheShippedCamera)
{
    // The test's data folder is empty, so the name resolves to the installed file.
    const QString path = GetFactoryIniFileName();
    // The check stops the test here because the loader refuses a missing file without a message,
    // and a later failure would not show the cause.
    ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    EXPECT_TRUE(path.endsWith("VIZOZER.INI", Qt::CaseInsensitive));
    EXPECT_TRUE(GetFactoryIniFileName(true).endsWith("/vizozer.ini")) << "written under the lower-case name";
    ASSERT_TRUE(LoadFactoryIniFile(0, path));
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetControllerType(c), hw::kDefaultControllerType);
    EXPECT_TRUE(commands.enables.at(32785)) << "Acquire is enabled at once";
    EXPECT_EQ(c->GetDetectorXDim(c), 1024);
}

} // namespace
