// Opening a native data file: the file is mapped and its header checked, the
// frames are never read, so the time must not grow with the file's size.
// The files are sparse, so a 2 GB file costs no disk space.
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "platform/win32/FileSystem.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {

// A native file of `megabytes` frames of 1 MiB (1024 x 512 16-bit points).
std::string MakeSparseKxd(int64_t megabytes)
{
    const std::string path = win32::GetTempPath() + "open-bench-" + std::to_string(megabytes) + ".kxd";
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

} // namespace

BENCHMARK(BM_OpenKxd)->Arg(1)->Arg(64)->Arg(2048)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
