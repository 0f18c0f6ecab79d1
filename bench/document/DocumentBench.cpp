// Opening a native data file: the file is mapped and its header checked, the
// frames are never read, so the time must not grow with the file's size.
// The files are sparse, so a 2 GB file costs no disk space.
// The ASCII export of 1024 x 64 16-bit frames to a file, beside plain "%g"
// formatting of the same values into memory.
#include "documents/AsciiExport.h"
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "platform/win32/FileSystem.h"

#include "platform/framework/dialogs/MessageBox.h"

#include <QApplication>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <cstdlib>
#include <vector>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// The run's own folder under the temporary one: two runs at once never write one file.
std::string g_dir;

// A native file of `megabytes` frames of 1 MiB (1024 x 512 16-bit points).
std::string MakeSparseKxd(int64_t megabytes)
{
    const std::string path = g_dir + "open-bench-" + std::to_string(megabytes) + ".kxd";
    FileHeader header;
    FileHeader::NewValues values;
    values.xdim = 1024;
    values.ydim = 512;
    values.frames = static_cast<uint32_t>(megabytes);
    values.dataType = X_SHORT;
    header.InitNew(values);
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    if (fd < 0) return {};
    const bool ok = ::pwrite(fd, header.Bytes(), FileHeader::kSize, 0) == static_cast<ssize_t>(FileHeader::kSize) &&
                    ::ftruncate(fd, static_cast<off_t>(FileHeader::kSize + (megabytes << 20))) == 0;
    ::close(fd);
    return ok ? path : std::string();
}

void BM_OpenKxd(benchmark::State& state)
{
    const std::string path = MakeSparseKxd(state.range(0));
    if (path.empty()) {
        state.SkipWithError("cannot make the sparse file");
        return;
    }
    const QString name = QString::fromStdString(path);
    for (auto _ : state) {
        auto* doc = new CKxdDoc;
        if (!doc->OnOpenDocument(name)) {
            state.SkipWithError("open failed");
            delete doc;
            break;
        }
        benchmark::DoNotOptimize(doc->GetFramePointer(1, FALSE));
        delete doc; // unmaps and closes; the file is left as it was
    }
    ::unlink(path.c_str());
}

constexpr uint32_t kExportX = 1024;
constexpr uint32_t kExportY = 64;

uint16_t ExportValue(std::size_t i) { return static_cast<uint16_t>((i * 7919u) % 65536u); }

void BM_AsciiExport(benchmark::State& state)
{
    const auto frames = static_cast<uint32_t>(state.range(0));
    const std::string path = g_dir + "ascii-bench.kxd";
    FileHeader header;
    FileHeader::NewValues values;
    values.xdim = kExportX;
    values.ydim = kExportY;
    values.frames = frames;
    values.dataType = X_UINT16;
    header.InitNew(values);
    std::vector<uint16_t> data(std::size_t{kExportX} * kExportY * frames);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = ExportValue(i);
    const int fd = ::open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0644);
    const auto bytes = static_cast<ssize_t>(data.size() * 2);
    const bool written = fd >= 0 && ::pwrite(fd, header.Bytes(), FileHeader::kSize, 0) == ssize_t(FileHeader::kSize) &&
                         ::pwrite(fd, data.data(), std::size_t(bytes), FileHeader::kSize) == bytes;
    if (fd >= 0) ::close(fd);
    auto* doc = new CKxdDoc;
    if (!written || !doc->OnOpenDocument(QString::fromStdString(path))) {
        state.SkipWithError("cannot make the data file");
        delete doc;
        return;
    }
    // No one watches a benchmark: the Status dialog's loop runs unshown.
    fw::MessageBoxService::SetSuppressed(true);
    const QString out = QString::fromStdString(g_dir + "ascii-bench.txt");
    for (auto _ : state) {
        if (!CPellamDoc::ExportAscii(doc, out)) {
            state.SkipWithError("export failed");
            break;
        }
    }
    fw::MessageBoxService::SetSuppressed(false);
    delete doc;
    ::unlink(path.c_str());
    ::unlink(out.toStdString().c_str());
    state.SetItemsProcessed(int64_t(state.iterations()) * kExportX * kExportY * frames);
}

void BM_FormatG(benchmark::State& state)
{
    const auto count = static_cast<std::size_t>(state.range(0));
    std::vector<double> values(count);
    for (std::size_t i = 0; i < count; ++i) values[i] = ExportValue(i);
    std::vector<char> text(count * 8);
    for (auto _ : state) {
        char* p = text.data();
        for (double v : values) p += std::snprintf(p, 8, "%g", v);
        benchmark::DoNotOptimize(p);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(count));
}

} // namespace

BENCHMARK(BM_OpenKxd)->Arg(1)->Arg(64)->Arg(2048)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AsciiExport)->Arg(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormatG)->Arg(655360)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    std::string dir = win32::GetTempPath() + "document-bench-XXXXXX";
    if (!::mkdtemp(dir.data())) {
        std::perror(dir.c_str());
        return 1;
    }
    g_dir = dir + "/";
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ::rmdir(dir.c_str());
    return 0;
}
