// The program in this process with an empty configuration and the simulated
// camera: Alt+A, A starts a run, the image view shows the frames as they come,
// the run ends, and File > Save As writes a native file whose header and length
// agree. User-interface thread; the run's own thread delivers the frames.
#include "acquisition/RunEngine.h"
#include "acquisition/RunState.h"
#include "app/application/AppServices.h"
#include "app/application/PellamApp.h"
#include "app/application/PellamDocMgr.h"
#include "app/mainframe/SplashWindow.h"
#include "app/datawindow/DataWindowList.h"
#include "app/datawindow/SplitFrame.h"
#include "app/mainframe/MainFrame.h"
#include "display/GrafState.h"
#include "display/ImageView.h"
#include "documents/DataType.h"
#include "documents/DmCmd.h"
#include "documents/FileHeader.h"
#include "documents/PellamDoc.h"
#include "experiment/ExpSettings.h"
#include "experiment/setup/ReadoutTimeDlg.h"
#include "experiment/setup/ppExpSetMain.h"
#include "experiment/setup/ppExpSetROI.h"
#include "experiment/setup/psExpSet.h"
#include "hardware/CommandEnable.h"
#include "hardware/ControllerTable.h"
#include "hardware/HardwareServices.h"
#include "hardware/HardwareSetup.h"
#include "libs/ostrel/OstrelApi.h"
#include "platform/framework/dialogs/Controls.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/View.h"
#include "platform/gdi/ScreenMetrics.h"
#include "platform/win32/Paths.h"
#include "platform/win32/RegKey.h"
#include "platform/win32/Registry.h"
#include "tests/app/e2e/ProgramFixture.h"
#include "tests/common/TestEnv.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <dlfcn.h>
#include <fstream>
#include <gtest/gtest.h>
#include <optional>
#include <set>
#include <tiffio.h>

namespace {

using program_test::Pump;
using program_test::PumpUntil;

// Counts the updates the run's frame messages bring to the document's views.
class UpdateProbe : public fw::CView
{
public:
    void OnDraw(gdi::CDC*) override {}
    void OnUpdate(fw::CView*, fw::LPARAM, fw::CObject*) override { ++updates; }
    int updates = 0;
};

// Counts the paints of the image view's widget.
class PaintCounter : public QObject
{
public:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
    int paints = 0;
};

// What the pane shows: its picture as it paints it now (the paint counter does not see it).
std::size_t HashOf(QWidget* pane, QObject* counter)
{
    pane->removeEventFilter(counter);
    const QImage shot = pane->grab().toImage();
    pane->installEventFilter(counter);
    return std::hash<std::string_view>{}(
        std::string_view(reinterpret_cast<const char*>(shot.constBits()), std::size_t(shot.sizeInBytes())));
}

constexpr int kFrames = 8;

class MainRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        // A program run before in this process (another test) left its
        // configuration, as the program should: start anew.
        win32::RegUnloadHives();
        QDir config(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
        for (const QFileInfo& entry : config.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
            entry.isDir() ? QDir(entry.filePath()).removeRecursively() : QFile::remove(entry.filePath());
        // Nothing configured yet: the program starts as on a new machine.
        ASSERT_TRUE(config.isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) << config.path().toStdString();
        PrepareMachine();
        StartProgram();
    }
    // The program's start, as from the desktop.
    void StartProgram() { program_test::StartProgram(app); }
    void TearDown() override { ExitProgram(); }
    // File > Exit's end of the program; its configuration stays for the next start.
    void ExitProgram() { program_test::ExitProgram(app); }

    // The hardware and stored set-up the program finds at its start.
    virtual void PrepareMachine() {}

    CSplitFrame* WindowOf(CPellamDoc* doc) const
    {
        for (CSplitFrame* frame : DataWindowList::All())
            if (frame->GetDataDocument() == doc) return frame;
        return nullptr;
    }

    // File > Save As on the document's window to path; the header of the file written.
    std::optional<FileHeader> SaveAsAndReadHeader(CPellamDoc* doc, const QString& path)
    {
        CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
            names = QStringList{path};
            return 1;
        });
        CSplitFrame* window = WindowOf(doc);
        if (!window) return std::nullopt;
        window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
        Pump(20);
        CPellamDocMgr::SetFilePrompt(nullptr);
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
        const QByteArray bytes = file.read(qint64(FileHeader::kSize));
        if (bytes.size() < qsizetype(FileHeader::kSize)) return std::nullopt;
        return FileHeader::FromBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
    }

    fw::ScopedMessageBoxPolicy boxes;
    QTemporaryDir folder;
    std::unique_ptr<CPellamApp> app;
};

TEST_F(MainRoad, KeyboardAcquireShowsFramesLiveAndSaveAsWritesAConsistentFile)
{
    // A few frames, slow enough to watch them arrive.
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, kFrames), 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.1), 0);

    // The first start says that factory defaults were loaded; the run says nothing.
    const std::size_t shownBeforeRun = boxes.Log().size();

    // Alt+A opens Acquisition, A chooses Acquire, as a user at the keyboard does.
    // The splash goes by itself; then the main window has the keyboard.
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000)) << "the splash stayed";
    QWidget* main = MainFrame->widget();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main));
    ASSERT_EQ(QApplication::activeWindow(), main);
    QTest::keyClick(main, Qt::Key_A, Qt::AltModifier);
    Pump(20);
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+A opened no menu";
    EXPECT_EQ(menu->title(), QStringLiteral("&Acquisition"));
    QTest::keyClick(menu, Qt::Key_A);
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";

    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    UpdateProbe probe;
    doc->AddView(&probe);
    CSplitFrame* window = nullptr;
    ASSERT_TRUE(PumpUntil([&] { return (window = WindowOf(doc)) != nullptr; }, 5000)) << "no window on the run";
    auto* view = dynamic_cast<CImageView*>(window->GetDataView());
    ASSERT_NE(view, nullptr) << "the run's window shows no image";
    PaintCounter paints;
    view->widget()->installEventFilter(&paints);

    // While the run goes, the picture changes from frame to frame.
    std::set<std::size_t> picturesWhileRunning;
    std::size_t last = 0;
    QElapsedTimer t;
    t.start();
    while (IsAnyControllerRunning() && t.elapsed() < 30000) {
        Pump(5);
        const std::size_t now = HashOf(view->widget(), &paints);
        if (now != 0 && now != last) {
            picturesWhileRunning.insert(now);
            last = now;
        }
    }
    ASSERT_FALSE(IsAnyControllerRunning()) << "the run did not end";
    // FinishRun lets the run's document go and closes the thread's handle.
    ASSERT_TRUE(PumpUntil([&] { return run.thread == 0 && !run.documentHeld; }, 10000)) << "no FinishRun";
    const int updates = probe.updates;
    const int painted = paints.paints;
    view->widget()->removeEventFilter(&paints);
    doc->RemoveView(&probe);

    EXPECT_GE(updates, kFrames) << "one redraw per frame";
    EXPECT_GE(painted, kFrames / 2);
    // The picture follows the frames as they arrive (a paint may skip one).
    EXPECT_GE(picturesWhileRunning.size(), std::size_t(kFrames / 2)) << "the frames did not show while the run went";
    RecordProperty("PicturesWhileRunning", int(picturesWhileRunning.size()));
    int32_t frames = 0;
    doc->GetParam(DM_NUMFRAMES, frames);
    EXPECT_EQ(frames, kFrames);
    EXPECT_EQ(boxes.Log().size(), shownBeforeRun) << boxes.Log().back().text.toStdString();

    // File > Save As on the run's window, the prompt answered with a new name.
    const QString path = folder.filePath(QStringLiteral("road.kxd"));
    int prompts = 0;
    CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL open, const QStringList&, int, const QString&) {
        ++prompts;
        EXPECT_FALSE(open);
        names = QStringList{path};
        return 1;
    });
    window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
    Pump(20);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(doc->GetPathName(), path);

    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray bytes = file.readAll();
    ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize));
    const auto header = FileHeader::FromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->FrameCount(), uint32_t(kFrames));
    const uint64_t frameBytes = uint64_t(header->XDim()) * header->YDim() * GetElementSize(header->DataType());
    ASSERT_GT(frameBytes, 0u);
    EXPECT_EQ(uint64_t(bytes.size()), FileHeader::kSize + uint64_t(header->FrameCount()) * frameBytes);
    // Every frame on disk is one the camera sent, not a copy of its neighbour.
    for (uint32_t k = 1; k < header->FrameCount(); ++k)
        EXPECT_NE(bytes.mid(qsizetype(FileHeader::kSize + (k - 1) * frameBytes), qsizetype(frameBytes)),
                  bytes.mid(qsizetype(FileHeader::kSize + k * frameBytes), qsizetype(frameBytes)))
            << "frame " << k;
    // The default controller stored through its direct path: no interface driver was loaded.
    for (const char* driver : {"libqvvxdpci.so", "libqvvxdisa.so"}) {
        void* m = dlopen(driver, RTLD_NOW | RTLD_NOLOAD);
        EXPECT_EQ(m, nullptr) << driver;
        if (m) dlclose(m);
    }
}

uint32_t XorShift(uint32_t s)
{
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
}

// Frame k of the simulated camera, 16 bits per pixel, seed 1 (docs/simulated-hardware.md).
std::vector<uint16_t> FrameFormula(int32_t w, int32_t h, uint32_t k, double exposureMs)
{
    const uint32_t seed = 1, gain = 1 + uint32_t(exposureMs / 10.0);
    std::vector<uint16_t> noise(4096);
    uint32_t s = 0x2545F491u ^ seed;
    for (auto& n : noise) n = uint16_t(((s = XorShift(s)) >> 16) & 15u);
    uint32_t r = (seed * 0x9E3779B9u) ^ ((k + 1u) * 0x85EBCA6Bu);
    std::vector<uint16_t> frame(std::size_t(w) * std::size_t(h));
    for (int32_t y = 0; y < h; ++y) {
        r = XorShift(r);
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t base = std::min<uint32_t>(1000 + (3 * (x % 64) + 5 * (y % 32)) * gain, 65535 - 16);
            frame[std::size_t(y) * w + x] = uint16_t(base + noise[((r & 4095u) + uint32_t(x)) & 4095u]);
        }
    }
    return frame;
}

// The stored set-up puts the camera on the ISA card of the simulated machine:
// frames come through the card's DMA and the QVVXDISA driver.
class IsaRoad : public MainRoad
{
protected:
    static constexpr uint32_t kPort = 0xA00;

    void PrepareMachine() override
    {
        std::ofstream(win32::ConfigFolder() + "SimulatedHardware.ini")
            << "[Card1]\n[ISACard]\nPort=0xA00\nIRQ=10\n[Controller1]\nType=10\nInterface=2\n";
        // The factory set-up as shipped, on interface 2 at the card's port and line.
        std::ifstream shipped(lumetra::test::SourceDir() + "/share/VIZOZER.INI");
        std::ofstream stored(win32::DataFolder() + "vizozer.ini");
        for (std::string line; std::getline(shipped, line);) {
            if (line.rfind("InterfaceType=", 0) == 0)
                line = "InterfaceType=2\r\nIOaddress=2560\r\nInterruptLevel=10\r";
            stored << line << "\n";
        }
    }

    void TearDown() override
    {
        MainRoad::TearDown();
        // The next test starts on a new machine, as a new program would.
        if (const auto shutdown = Machine<void (*)()>("VmmSim_Shutdown")) shutdown();
        std::remove((win32::ConfigFolder() + "SimulatedHardware.ini").c_str());
        std::remove((win32::DataFolder() + "vizozer.ini").c_str());
    }

    // A test control of the machine stand-in, loaded in this process by the program.
    template <typename Fn> static Fn Machine(const char* name)
    {
        void* m = dlopen("libvmm.so", RTLD_NOW | RTLD_NOLOAD);
        Fn fn = m ? reinterpret_cast<Fn>(dlsym(m, name)) : nullptr;
        if (m) dlclose(m);
        return fn;
    }

    // Alt+A, A: Acquisition > Acquire.
    void AcquireFromKeyboard()
    {
        ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
        QWidget* main = MainFrame->widget();
        main->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(main));
        QTest::keyClick(main, Qt::Key_A, Qt::AltModifier);
        Pump(20);
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        ASSERT_NE(menu, nullptr);
        QTest::keyClick(menu, Qt::Key_A);
    }

    void StartFromKeyboard()
    {
        AcquireFromKeyboard();
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    }

    // Alt+A, A with 200 frames of 50 ms: a run that lasts until it is stopped.
    void StartLongRun()
    {
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 200), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.05), 0);
        StartFromKeyboard();
    }

    // Alt+A, A with 10 frames of 50 ms: the run stores frames equal to the formula.
    // oneFrameSequences: each frame is frame 0 of its own restarted sequence.
    void StoreTenFramesOfTheFormula(const char* fileName, bool oneFrameSequences = false)
    {
        CExpSettings* settings = appsvc::ExperimentSettings();
        ASSERT_NE(settings, nullptr);
        ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 10), 0);
        ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.05), 0);
        StartFromKeyboard();
        RunState& run = GetRunState();
        CPellamDoc* doc = run.document;
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning(); }, 30000)) << "the run did not end";
        ASSERT_TRUE(PumpUntil([&] { return run.thread == 0 && !run.documentHeld; }, 10000));
        CSplitFrame* window = WindowOf(doc);
        ASSERT_NE(window, nullptr);

        const QString path = folder.filePath(QString::fromLatin1(fileName));
        CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
            names = QStringList{path};
            return 1;
        });
        window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
        Pump(20);
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        ASSERT_GE(bytes.size(), qsizetype(FileHeader::kSize));
        const auto header = FileHeader::FromBytes(
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
        ASSERT_TRUE(header.has_value());
        ASSERT_EQ(header->FrameCount(), 10u);
        const int32_t w = int32_t(header->XDim()), h = int32_t(header->YDim());
        ASSERT_EQ(GetElementSize(header->DataType()), 2);
        const qsizetype frameBytes = qsizetype(w) * h * 2;
        ASSERT_EQ(bytes.size(), qsizetype(FileHeader::kSize) + 10 * frameBytes);
        for (uint32_t k = 0; k < 10; ++k) {
            const std::vector<uint16_t> expected = FrameFormula(w, h, oneFrameSequences ? 0 : k, 50.0);
            EXPECT_EQ(std::memcmp(bytes.constData() + FileHeader::kSize + k * frameBytes, expected.data(),
                                  std::size_t(frameBytes)),
                      0)
                << "frame " << k;
        }
    }
};

TEST_F(IsaRoad, KeyboardAcquireStoresTenFramesOfTheFrameFormulaThroughTheIsaCard)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetInterfaceCard(c), 2);
    int32_t version = 0;
    c->GetParam(c, ostrel::EXP_DRIVERVERSION, &version);
    EXPECT_EQ(version, 10) << "the controller reached its driver";

    StoreTenFramesOfTheFormula("isa.kxd");
    const auto dmaFaults = Machine<int64_t (*)(int32_t)>("VmmSim_Counter");
    ASSERT_NE(dmaFaults, nullptr);
    EXPECT_EQ(dmaFaults(3), 0);
}

// A damaged "Npages" under the ISA driver's key: no buffer at all, or one that
// cannot hold a 1024 x 1024 frame of 2 bytes a pixel.
class IsaRoadWithBadPages : public IsaRoad, public ::testing::WithParamInterface<uint32_t>
{
protected:
    void PrepareMachine() override
    {
        IsaRoad::PrepareMachine();
        win32::RegKey key;
        ASSERT_EQ(key.Create(win32::HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\VxD\\QVVXDISA"),
                  win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetDword("Npages", GetParam()), win32::ERROR_SUCCESS);
    }
};

TEST_P(IsaRoadWithBadPages, AcquireEndsAtOnceNamingTheDriversBuffer)
{
    QElapsedTimer since;
    since.start();
    AcquireFromKeyboard();
    const auto said = [&] {
        for (const auto& entry : boxes.Log())
            if (entry.text.contains(QStringLiteral("DMA buffer")) &&
                entry.text.contains(QStringLiteral("Environment")))
                return true;
        return false;
    };
    ASSERT_TRUE(PumpUntil(said, 5000)) << "no message named the buffer";
    RunState& run = GetRunState();
    EXPECT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0; }, 5000))
        << "the run waits for a frame that cannot come";
    EXPECT_LT(since.elapsed(), 10000);
}

INSTANTIATE_TEST_SUITE_P(Pages, IsaRoadWithBadPages, ::testing::Values(0xFFFFFFFFu, 0u, 16u),
                         [](const auto& info) { return "Npages" + std::to_string(info.param); });

// The stored set-up's controller put on the simulated machine by its interface
// setting: its first-line PCI card is served by QVVXDPCI.
class PciRoad : public IsaRoad
{
protected:
    void PrepareMachine() override
    {
        std::ofstream(win32::ConfigFolder() + "SimulatedHardware.ini")
            << "[Card1]\nDevice=0x801D\n[Controller1]\nType=10\nInterface=20\nMachine=1\n";
    }
};

TEST_F(PciRoad, KeyboardAcquireStoresTenFramesOfTheFrameFormulaThroughThePciDriver)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    int32_t version = 0, dma = 0;
    c->GetParam(c, ostrel::EXP_DRIVERVERSION, &version);
    EXPECT_EQ(version, 37) << "the controller reached its driver";
    c->GetParam(c, ostrel::EXP_DMASIZE_VIA_DRIVER, &dma);
    EXPECT_EQ(dma, 4000 * 4096);
    StoreTenFramesOfTheFormula("pci.kxd");
    const auto frames = Machine<int64_t (*)(int32_t)>("VmmSim_PciCardFrames");
    ASSERT_NE(frames, nullptr);
    EXPECT_EQ(frames(0), 10) << "the card sent the run's frames";
    void* driver = dlopen("libqvvxdpci.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(driver, nullptr) << "the machine loaded QVVXDPCI";
    if (driver) dlclose(driver);
}

// The factory set-up on interface 17: the camera behind the machine's ECP port,
// served by QVVXDECP.
class EcpRoad : public IsaRoad
{
protected:
    void PrepareMachine() override
    {
        std::ofstream(win32::ConfigFolder() + "SimulatedHardware.ini")
            << "[Card1]\n[ECPPort]\nPort=0x378\nIRQ=7\nDMA=3\n[Controller1]\nType=10\nInterface=17\n";
        std::ifstream shipped(lumetra::test::SourceDir() + "/share/VIZOZER.INI");
        std::ofstream stored(win32::DataFolder() + "vizozer.ini");
        for (std::string line; std::getline(shipped, line);) {
            if (line.rfind("InterfaceType=", 0) == 0) line = "InterfaceType=17\r\nIOaddress=2560\r\nInterruptLevel=7\r";
            stored << line << "\n";
        }
    }
};

TEST_F(EcpRoad, KeyboardAcquireStoresTenFramesOfTheFrameFormulaThroughTheEcpDriver)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetInterfaceCard(c), 17);
    int32_t version = 0;
    c->GetParam(c, ostrel::EXP_DRIVERVERSION, &version);
    EXPECT_EQ(version, 10) << "the controller reached its driver";
    StoreTenFramesOfTheFormula("ecp.kxd");
    const auto transfers = Machine<int32_t (*)(uint32_t, uint32_t*, int32_t)>("VmmSim_CardTransfers");
    ASSERT_NE(transfers, nullptr);
    EXPECT_GE(transfers(0x378, nullptr, 0), 10) << "the port moved the run's frames";
    void* driver = dlopen("libqvvxecp.so", RTLD_NOW | RTLD_NOLOAD);
    EXPECT_NE(driver, nullptr) << "the machine loaded QVVXECP";
    if (driver) dlclose(driver);
}

// A stored set-up of the second line with its card: the program starts on the
// camera library's "Camera_1" through the adapter.
class SecondLineRoad : public IsaRoad
{
protected:
    void PrepareMachine() override
    {
        std::ofstream(win32::ConfigFolder() + "SimulatedHardware.ini") << "[Card1]\nDevice=0x81E6\n";
        std::ofstream(win32::DataFolder() + "zenlux.ini")
            << "[Camera_1]\nName=ZX256\nColumns=256\nRows=64\nChip=ZX256A\nSeed=1\n";
        // The hardware set-up stored by an earlier session: the second line, one
        // controller, number 1, of type 101 (the library's first camera).
        win32::RegKey key, controller;
        ASSERT_EQ(key.Create(win32::HKEY_CURRENT_USER, hw::kHardwareKeyPath), win32::ERROR_SUCCESS);
        const uint8_t secondLine = 1, one = 1, type = 101;
        const uint8_t layout[2] = {uint8_t(hw::kHardwareLayoutOldest), 0};
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1496), &secondLine, 1), win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1237), layout, 2), win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1194), &one, 1), win32::ERROR_SUCCESS);
        ASSERT_EQ(key.SetBinary(hw::HardwareValueName(1143), &one, 1), win32::ERROR_SUCCESS);
        ASSERT_EQ(controller.Create(key.Get(), hw::HardwareControllerKeyName(1)), win32::ERROR_SUCCESS);
        ASSERT_EQ(controller.SetBinary(hw::HardwareValueName(1139), &type, 1), win32::ERROR_SUCCESS);
    }
    void TearDown() override
    {
        IsaRoad::TearDown();
        std::remove((win32::DataFolder() + "zenlux.ini").c_str());
    }
    static int32_t CurrentType()
    {
        ControllerFunctionTable* c = GetCurrentController();
        return c && c->GetControllerType ? c->GetControllerType(c) : 0;
    }
    // An export of the camera library the program bound.
    template <typename Fn> static Fn Library(const char* name)
    {
        void* m = dlopen("libzenlux32.so", RTLD_NOW | RTLD_NOLOAD);
        Fn fn = m ? reinterpret_cast<Fn>(dlsym(m, name)) : nullptr;
        if (m) dlclose(m);
        return fn;
    }
    // The library's DUNMAPCI requests so far, one a line.
    static std::string DriverLog()
    {
        const auto get = Library<int32_t (*)(char*, int32_t)>("zl_sim_get_driver_log");
        if (!get) return {};
        std::string log(size_t(get(nullptr, 0)) + 1, '\0');
        log.resize(size_t(get(log.data(), int32_t(log.size()))));
        return log;
    }
    // Stops the long run: it ends, and its document saves with at least `atLeast`
    // of its 200 frames, the file exactly header plus frames.
    void StopAndSave(const char* fileName, uint32_t atLeast)
    {
        RunState& run = GetRunState();
        CPellamDoc* doc = run.document;
        ASSERT_NE(doc, nullptr);
        StopRun();
        ASSERT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 10000))
            << "Stop did not end the run";
        const QString path = folder.filePath(QString::fromLatin1(fileName));
        const auto header = SaveAsAndReadHeader(doc, path);
        ASSERT_TRUE(header.has_value());
        EXPECT_GE(header->FrameCount(), atLeast);
        EXPECT_LT(header->FrameCount(), 200u) << "Stop did not end the run early";
        EXPECT_EQ(QFileInfo(path).size(), qint64(FileHeader::kSize) + qint64(header->FrameCount()) * header->XDim() *
                                                                          header->YDim() * 2);
    }
    static int Count(const std::string& text, const std::string& line)
    {
        int n = 0;
        for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1))
            ++n;
        return n;
    }
};

TEST_F(SecondLineRoad, KeyboardAcquireStoresTenFramesOfTheFormulaAndTheSetupHoldsAfterRestart)
{
    EXPECT_NE(GetPellamApp()->IsZenluxMode(), 0);
    ASSERT_EQ(CurrentType(), 101);
    StoreTenFramesOfTheFormula("second.kxd", true);

    ExitProgram();
    StartProgram();
    EXPECT_NE(GetPellamApp()->IsZenluxMode(), 0) << "the stored line did not hold";
    ASSERT_EQ(CurrentType(), 101) << "controller 101 is not back after the restart";
    StoreTenFramesOfTheFormula("second-again.kxd", true);
}

// The driver call log shows the run's frames written by board 0 through DUNMAPCI:
// one started and finished acquisition of 256 x 64 pixels per one-frame sequence.
TEST_F(SecondLineRoad, TheTenFramesGoThroughTheBoardsDriver)
{
    const auto clear = Library<void (*)()>("zl_sim_clear_driver_log");
    ASSERT_NE(clear, nullptr);
    clear();
    StoreTenFramesOfTheFormula("driver.kxd", true);
    const std::string log = DriverLog();
    EXPECT_EQ(Count(log, "START_DMA 0 32768 -> 0\n"), 10) << log;
    EXPECT_EQ(Count(log, "GET_DMA_STATUS 0 -> 103 32768\n"), 10) << log;
    const auto counter = Machine<int64_t (*)(int32_t)>("VmmSim_Counter");
    ASSERT_NE(counter, nullptr);
    EXPECT_GE(counter(5), 10) << "the board's bus master wrote the blocks";
}

TEST_F(SecondLineRoad, ABoardRemovedMidRunEndsWithTheLibrarysErrorAndStopEndsCleanly)
{
    const std::size_t shownBefore = boxes.Log().size();
    StartLongRun();
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    int32_t stored = 0;
    ASSERT_TRUE(PumpUntil([&] { return doc->GetParam(DM_LASTFRAMERDY, stored), stored >= 2; }, 10000))
        << "no frames arrived";
    const auto remove = Machine<int32_t (*)(uint32_t)>("VmmSim_RemoveCard");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove(0xD000), 1);
    // The library's failure status (4) is what the run says.
    const auto said = [&] {
        for (std::size_t i = shownBefore; i < boxes.Log().size(); ++i)
            if (boxes.Log()[i].text.contains(QStringLiteral("Reported An Error (Status 0x2004)"))) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(said, 10000)) << "the failure was not reported";
    EXPECT_NE(DriverLog().find("GET_DMA_STATUS 0 -> 50 "), std::string::npos) << "the board's answer: gone";
    EXPECT_TRUE(IsAnyControllerRunning()) << "the run waits for Stop";
    StopAndSave("removed.kxd", 2);
}

TEST_F(SecondLineRoad, StopMidRunEndsTheRunAndLeavesAConsistentFile)
{
    StartLongRun();
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    Pump(1500); // a few of the 200 frames
    StopAndSave("stopped.kxd", 1);
}

TEST_F(SecondLineRoad, StreamModeStoresTenFramesOfOneSequence)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    ASSERT_EQ(c->SetParam(c, ostrel::EXP_SYNC_ASYNC, 2), 1);
    StoreTenFramesOfTheFormula("stream.kxd");
    EXPECT_EQ(c->GetAsynchronous(c), 2);
}

TEST_F(SecondLineRoad, AOneRegionRunStoresTheRegionsGeometryAndPixels)
{
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    settings->ClearRois();
    ASSERT_TRUE(settings->StoreRoi(ExpRoi{33, 132, 2, 9, 40, 1}, 1, true, false));
    settings->SetParam(EXP_USEROI, 1);
    StoreTenFramesOfTheFormula("region.kxd", true); // compares with the formula at the file's size
    QFile file(folder.filePath(QStringLiteral("region.kxd")));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.read(FileHeader::kSize);
    const auto header = FileHeader::FromBytes(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.constData()), FileHeader::kSize));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->XDim(), 50u) << "100 columns binned by 2";
    EXPECT_EQ(header->YDim(), 32u);
}

TEST_F(SecondLineRoad, TheLibrarysErrorStatusRefusesFramesAndStopEndsTheRun)
{
    void* library = dlopen("libzenlux32.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(library, nullptr) << "the program bound the second line's library";
    const auto setFault = reinterpret_cast<uint8_t (*)(const char*, int32_t, int32_t)>(dlsym(library, "zl_sim_set_fault"));
    dlclose(library);
    ASSERT_NE(setFault, nullptr);
    ASSERT_EQ(setFault("ZX256", 4, 1), 1); // fail after the first exposure
    const std::size_t shownBefore = boxes.Log().size();
    StartLongRun();
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    EXPECT_TRUE(PumpUntil([&] { return boxes.Log().size() > shownBefore; }, 10000)) << "the failure was not reported";
    StopRun();
    ASSERT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0 && !run.documentHeld; }, 10000))
        << "Stop did not end the run";
    int32_t stored = -1;
    doc->GetParam(DM_LASTFRAMERDY, stored);
    EXPECT_EQ(stored, 0) << "a refused frame was stored";
    setFault("ZX256", 4, 0);
}

TEST_F(IsaRoad, ACardRemovedMidRunIsADeadControllerAndStopEndsTheRun)
{
    StartLongRun();
    RunState& run = GetRunState();
    const auto blocks = Machine<int64_t (*)(int32_t)>("VmmSim_Counter");
    ASSERT_NE(blocks, nullptr);
    ASSERT_TRUE(PumpUntil([&] { return blocks(5) >= 32; }, 10000)) << "no frames arrived"; // two 2 MB frames
    const auto remove = Machine<int32_t (*)(uint32_t)>("VmmSim_RemoveCard");
    ASSERT_NE(remove, nullptr);
    ASSERT_EQ(remove(kPort), 1);
    const auto said = [&] {
        for (const auto& entry : boxes.Log())
            if (entry.text.contains(QStringLiteral("Controller Not Responding"))) return true;
        return false;
    };
    EXPECT_TRUE(PumpUntil(said, 10000)) << "the dead controller was not reported";
    EXPECT_TRUE(IsAnyControllerRunning()) << "the run waits for Stop";
    StopRun();
    EXPECT_TRUE(PumpUntil([&] { return !IsAnyControllerRunning() && run.thread == 0; }, 10000)) << "Stop did not end the run";
}

} // namespace

namespace {

// Acquisition > Experiment Setup... opens the sheet; 250 ms and 3 images on its Main page,
// then Acquire: the sheet is gone, the run stores 3 frames whose header agrees.
TEST_F(MainRoad, ExperimentSetupAcquireRunsWithTheSheetsValues)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QAction* item = nullptr;
    for (QAction* top : MainFrame->GetMenuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == QStringLiteral("&Experiment Setup...")) item = a;
    ASSERT_NE(item, nullptr);
    item->menu(); // the update pass runs when the menu is about to show
    MainFrame->SendMessage(fw::WM_IDLEUPDATECMDUI, TRUE, 0);
    Pump(20);
    ASSERT_TRUE(item->isEnabled()) << "Experiment Setup is enabled with the simulated camera";
    item->trigger();
    Pump(50);
    CpsExpSet* sheet = CpsExpSet::OpenSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(MainFrame->GetMenuBar()->actions().front()->isEnabled()) << "the menu bar is greyed";
    EXPECT_FALSE(MainFrame->GetStandardToolBar().GetSafeHwnd()->isEnabled());
    EXPECT_FALSE(MainFrame->GetCustomToolBar().GetSafeHwnd()->isEnabled());
    EXPECT_FALSE(IsCommandEnabled(32780)) << "Focus";

    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    auto* page = dynamic_cast<CppExpSetMain*>(sheet->GetPage(0));
    ASSERT_NE(page, nullptr);
    page->SelectControlItem(CppExpSetMain::IDC_UNITS,
                            page->ComboBox(CppExpSetMain::IDC_UNITS).FindStringExact(-1, QStringLiteral("msec")));
    page->SetDlgItemText(CppExpSetMain::IDC_EXPOSURE, QStringLiteral("250"));
    page->SetDlgItemText(CppExpSetMain::IDC_IMAGES, QStringLiteral("3"));
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CpsExpSet::IDC_ACQUIRE, fw::BN_CLICKED), 0);
    EXPECT_EQ(CpsExpSet::OpenSheet(), nullptr) << "the sheet closes before the run starts";
    EXPECT_TRUE(MainFrame->GetMenuBar()->actions().front()->isEnabled());
    EXPECT_TRUE(MainFrame->GetStandardToolBar().GetSafeHwnd()->isEnabled());
    EXPECT_TRUE(MainFrame->GetCustomToolBar().GetSafeHwnd()->isEnabled());
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "Acquire posted no run";
    RunState& run = GetRunState();
    CPellamDoc* doc = run.document;
    ASSERT_NE(doc, nullptr);
    ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning(); }, 30000));
    ASSERT_TRUE(PumpUntil([&] { return run.thread == 0 && !run.documentHeld; }, 10000));

    int32_t frames = 0;
    doc->GetParam(DM_NUMFRAMES, frames);
    EXPECT_EQ(frames, 3);
    double seconds = 0;
    doc->GetParamDouble(DM_EXPOSEC, seconds, 0);
    EXPECT_DOUBLE_EQ(seconds, 0.25);

    const auto header = SaveAsAndReadHeader(doc, folder.filePath(QStringLiteral("setup.kxd")));
    ASSERT_TRUE(header.has_value());
    EXPECT_EQ(header->FrameCount(), 3u);
    EXPECT_EQ(header->XDim(), c->GetDataXDim(c));
    EXPECT_EQ(header->YDim(), c->GetDataYDim(c));
    EXPECT_FLOAT_EQ(header->Get<float>(10), 0.25f) << "exposure in seconds";
}

} // namespace

namespace {

// Acquisition > Experiment Setup..., the ROI page stores x 101..356, y 51..178 by 2, then
// Acquire (answering Yes to ROI readout): the frame is 128 x 64 and the file's header
// carries the region; the same with software binning on.
TEST_F(MainRoad, RoiPageRegionIsTheRunsFrameAndTheFilesRoiEntry)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    for (const bool software : {false, true}) {
        SCOPED_TRACE(software ? "software binning" : "hardware binning");
        QAction* item = nullptr;
        for (QAction* top : MainFrame->GetMenuBar()->actions())
            if (top->menu())
                for (QAction* a : top->menu()->actions())
                    if (a->text() == QStringLiteral("&Experiment Setup...")) item = a;
        ASSERT_NE(item, nullptr);
        MainFrame->SendMessage(fw::WM_IDLEUPDATECMDUI, TRUE, 0);
        Pump(20);
        item->trigger();
        Pump(50);
        CpsExpSet* sheet = CpsExpSet::OpenSheet();
        ASSERT_NE(sheet, nullptr);
        CppExpSetROI* page = nullptr;
        for (int i = 0; i < sheet->GetPageCount() && !page; ++i)
            if ((page = dynamic_cast<CppExpSetROI*>(sheet->GetPage(i)))) sheet->SetActivePage(i);
        ASSERT_NE(page, nullptr);
        Pump(10);
        if (CExpSettings* s = dynamic_cast<CExpSettings*>(hw::Services().settings)) s->ClearRois();
        page->CheckDlgButton(CppExpSetROI::IDC_SW_BINNING, software ? 0 : 1);
        page->ClickControl(CppExpSetROI::IDC_SW_BINNING);
        page->SetDlgItemText(CppExpSetROI::IDC_PATTERN, QStringLiteral("1"));
        const std::pair<fw::UINT, const char*> edits[] = {
            {CppExpSetROI::IDC_X_START, "101"}, {CppExpSetROI::IDC_X_END, "356"}, {CppExpSetROI::IDC_X_GROUP, "2"},
            {CppExpSetROI::IDC_Y_START, "51"},  {CppExpSetROI::IDC_Y_END, "178"}, {CppExpSetROI::IDC_Y_GROUP, "2"}};
        for (auto [id, text] : edits)
            page->SetDlgItemText(id, QString::fromLatin1(text));
        page->ClickControl(CppExpSetROI::IDC_STORE);
        sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(CpsExpSet::IDC_ACQUIRE, fw::BN_CLICKED), 0);
        ASSERT_EQ(CpsExpSet::OpenSheet(), nullptr);
        ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "Acquire posted no run";
        RunState& run = GetRunState();
        CPellamDoc* doc = run.document;
        ASSERT_NE(doc, nullptr);
        ASSERT_TRUE(PumpUntil([] { return !IsAnyControllerRunning(); }, 30000));
        ASSERT_TRUE(PumpUntil([&] { return run.thread == 0 && !run.documentHeld; }, 10000));
        const auto header = SaveAsAndReadHeader(
            doc, folder.filePath(software ? QStringLiteral("roi-sw.kxd") : QStringLiteral("roi.kxd")));
        ASSERT_TRUE(header.has_value());
        EXPECT_EQ(header->XDim(), 128u);
        EXPECT_EQ(header->YDim(), 64u);
        EXPECT_EQ(header->Get<int16_t>(FileHeader::kOffNumRoi), 1);
        const uint16_t expected[] = {101, 356, 2, 51, 178, 2};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(header->Get<uint16_t>(FileHeader::kOffRoi + 2 * i), expected[i]) << i;
    }
}

} // namespace

namespace {

// Acquisition > Readout Time... is enabled with the simulated camera and shows its readout time.
TEST_F(MainRoad, ReadoutTimeItemShowsTheSimulatedReadoutTime)
{
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    QAction* item = nullptr;
    for (QAction* top : MainFrame->GetMenuBar()->actions())
        if (top->menu())
            for (QAction* a : top->menu()->actions())
                if (a->text() == QStringLiteral("Read&out Time...")) item = a;
    ASSERT_NE(item, nullptr);
    MainFrame->SendMessage(fw::WM_IDLEUPDATECMDUI, TRUE, 0);
    Pump(20);
    ASSERT_TRUE(item->isEnabled());
    QString shown;
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* d = dynamic_cast<CReadoutTimeDlg*>(fw::CWnd::FromHandlePermanent(w))) {
                shown = d->GetDlgItemText(CReadoutTimeDlg::IDC_TIME);
                d->ClickControl(fw::IDOK);
            }
    });
    item->trigger();
    Pump(10);
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    double ms = 0;
    c->GetDoubleParam(c, ostrel::EXP_READOUT_TIME, &ms);
    ASSERT_GT(ms, 0.0);
    EXPECT_TRUE(shown.startsWith(QString::number(ms, 'f', 2) + QLatin1Char(' '))) << shown.toStdString();
}

} // namespace

namespace {

// What the image pane of the document's window paints, and the value its info box reads
// at the cursor.
struct Shown
{
    QImage picture;
    double intensity = 0.0;
};

// File > Open of path through the document manager's prompt; what the new window shows.
std::optional<Shown> OpenAndLook(const QString& path)
{
    CPellamDocMgr::SetFilePrompt([&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
        names = QStringList{path};
        return 1;
    });
    program_test::MenuItem(fw::ID_FILE_OPEN)->trigger();
    CPellamDocMgr::SetFilePrompt(nullptr);
    Pump(50);
    CPellamDoc* doc = CPellamDoc::FindOpenDocumentByPath(path);
    if (!doc) return std::nullopt;
    for (CSplitFrame* frame : DataWindowList::All())
        if (frame->GetDataDocument() == doc)
            if (auto* view = dynamic_cast<CImageView*>(frame->GetDataView())) {
                Shown shown;
                shown.picture = view->widget()->grab().toImage().convertToFormat(QImage::Format_RGB32);
                shown.intensity = view->GetDispInfo()->m_cursor.intensity;
                return shown;
            }
    return std::nullopt;
}

int DistinctColours(const QImage& image)
{
    std::set<QRgb> colours;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            colours.insert(image.pixel(x, y));
    return int(colours.size());
}

// A run saved through File > Save As as "TIFF File" (16 bits, one page per frame) opens
// again through File > Open with the picture and the cursor value that the same run saved
// as a native file shows: not a black pane reading 0.
TEST_F(MainRoad, ARunSavedAsTiffReopensShowingWhatItsNativeFileShows)
{
    CExpSettings* settings = appsvc::ExperimentSettings();
    ASSERT_NE(settings, nullptr);
    ASSERT_EQ(settings->SetParam(ostrel::EXP_SEQUENTS, 3), 0);
    ASSERT_EQ(settings->SetDoubleParam(ostrel::EXP_EXPOSURE, 0.01), 0);
    ASSERT_TRUE(PumpUntil([] { return CurrentSplash() == nullptr; }, 5000));
    program_test::MenuItem(32785)->trigger(); // Acquisition > Acquire
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() != 0; }, 5000)) << "no run started";
    CPellamDoc* run = GetRunState().document;
    ASSERT_NE(run, nullptr);
    ASSERT_TRUE(PumpUntil([] { return IsAnyControllerRunning() == 0; }, 30000)) << "the run did not end";
    ASSERT_TRUE(PumpUntil([] { return GetRunState().thread == 0 && !GetRunState().documentHeld; }, 10000));
    CSplitFrame* window = WindowOf(run);
    ASSERT_NE(window, nullptr);

    // "TIFF File" is the dialog's second type, the native file its first.
    const QString tiff = folder.filePath(QStringLiteral("run3.TIF"));
    const QString native = folder.filePath(QStringLiteral("run3.KXD"));
    for (const auto& [boundPath, boundType] : {std::pair{tiff, 2}, std::pair{native, 1}}) {
        // clang 14 cannot capture a structured binding
        const QString path = boundPath;
        const int type = boundType;
        CPellamDocMgr::SetFilePrompt(
            [&](QStringList& names, fw::BOOL, const QStringList&, int, const QString&) {
                names = QStringList{path};
                return type;
            });
        window->SendMessage(fw::WM_COMMAND, fw::ID_FILE_SAVE_AS, 0);
        Pump(20);
        CPellamDocMgr::SetFilePrompt(nullptr);
        ASSERT_TRUE(QFile::exists(path)) << path.toStdString();
    }
    TIFF* t = TIFFOpen(tiff.toLocal8Bit().constData(), "r");
    ASSERT_NE(t, nullptr);
    uint16_t bits = 0;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &bits);
    EXPECT_EQ(bits, 16);
    EXPECT_EQ(TIFFNumberOfDirectories(t), 3);
    TIFFClose(t);
    app->CloseAllDocuments(TRUE);
    Pump(20);

    const auto fromNative = OpenAndLook(native);
    ASSERT_TRUE(fromNative.has_value());
    app->CloseAllDocuments(TRUE);
    Pump(20);
    const auto fromTiff = OpenAndLook(tiff);
    ASSERT_TRUE(fromTiff.has_value()) << "no image pane on the reopened TIFF";

    // The simulated camera's pattern and noise give many grey levels.
    EXPECT_GT(DistinctColours(fromTiff->picture), 16) << "the TIFF's pane is flat";
    EXPECT_NE(fromTiff->intensity, 0.0) << "the info box reads 0";
    EXPECT_EQ(fromTiff->intensity, fromNative->intensity);
    ASSERT_EQ(fromTiff->picture.size(), fromNative->picture.size());
    EXPECT_EQ(fromTiff->picture, fromNative->picture)
        << "the TIFF shows another picture than the native file";
}

} // namespace
