#include "tests/fuzz/FuzzEnv.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <unistd.h>

namespace lumetra::fuzz {
namespace {

QString MakeRoot()
{
    // Every input is written to a file: memory is much faster than a disk shared with builds.
    const char* tmp = std::getenv("TMPDIR");
    const QString base = ::access("/dev/shm", W_OK) == 0 ? QStringLiteral("/dev/shm")
                                                         : QString::fromUtf8(tmp && *tmp ? tmp : "/tmp");
    QString root = QStringLiteral("%1/lumetra-fuzz-%2").arg(base).arg(::getpid());
    for (const char* sub : {"config", "data", "runtime", "tmp"})
        QDir().mkpath(root + '/' + QLatin1String(sub));
    QFile::setPermissions(root + "/runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    setenv("XDG_CONFIG_HOME", qPrintable(root + "/config"), 1);
    setenv("XDG_DATA_HOME", qPrintable(root + "/data"), 1);
    setenv("XDG_RUNTIME_DIR", qPrintable(root + "/runtime"), 1);
    setenv("TMPDIR", qPrintable(root + "/tmp"), 1);
    setenv("LUMETRA_TESTING", "1", 1);
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    return root;
}

struct Removal
{
    QString root;
    ~Removal()
    {
        if (!root.isEmpty()) QDir(root).removeRecursively();
    }
} g_removal;

// The program loads and frees its outside libraries at run time; an instrumented
// library must stay mapped while the fuzzer clears its counters, so each one beside
// the target is pinned before the program first loads it.
void PinLibraries()
{
    const QDir folder(QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).path());
    for (const QString& name : folder.entryList({QStringLiteral("lib*.so")}, QDir::Files))
        dlopen(QFile::encodeName(folder.filePath(name)).constData(), RTLD_LAZY | RTLD_NODELETE);
}

} // namespace

const QString& Init(App app)
{
    static const QString root = [] {
        QString r = MakeRoot();
        g_removal.root = r;
        fw::MessageBoxService::SetSuppressed(true);
        PinLibraries();
        return r;
    }();
    static int argc = 1;
    static char name[] = "lumetra-fuzz";
    static char* argv[] = {name, nullptr};
    // Kept to the end of the process: Qt's own statics are gone by the time a
    // static application would be destroyed.
    static QCoreApplication* application = nullptr;
    if (!application) {
        switch (app) {
        case App::None:
            break;
        case App::Core:
            application = new QCoreApplication(argc, argv);
            break;
        case App::Gui:
            application = new QGuiApplication(argc, argv);
            break;
        case App::Widgets:
            application = new QApplication(argc, argv);
            break;
        }
    }
    // Unseen boxes are still logged; one input's log is enough.
    fw::MessageBoxService::ClearLog();
    return root;
}

void WriteFile(const QString& path, const uint8_t* data, std::size_t size)
{
    Init();
    FILE* f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f && QDir().mkpath(QFileInfo(path).path()))
        f = std::fopen(QFile::encodeName(path).constData(), "wb");
    if (!f) std::abort();
    if (size && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
}

QString WriteInput(const QString& name, const uint8_t* data, std::size_t size)
{
    const QString path = Init() + "/tmp/" + name;
    WriteFile(path, data, size);
    return path;
}

} // namespace lumetra::fuzz
