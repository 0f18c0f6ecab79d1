// Shared fixtures of the data document tests: a host that records what the
// documents tell the user, native files written byte by byte, and file reads.
#pragma once

#include "documents/DocHost.h"
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "platform/framework/dialogs/MessageBox.h"

#include <QTemporaryDir>
#include <cstdint>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>

class RecordingHost : public IDocumentHost
{
public:
    struct Report
    {
        int severity;
        QString text;
    };
    std::vector<Report> reports;
    std::vector<QString> status;
    std::vector<QString> systemErrors; // "caption: code"
    uint32_t geometry[3] = {16, 4, 2};
    IRunState* run = nullptr;

    int ReportMessage(int severity, const QString& text, uint32_t type) override
    {
        reports.push_back({severity, text});
        return fw::DefaultAnswerOf(type);
    }
    void ShowLastSystemError(const QString& caption, uint32_t code, const QString&) override
    {
        systemErrors.push_back(caption + QStringLiteral(": ") + QString::number(code));
    }
    void ShowStatusMessage(const QString& text) override { status.push_back(text); }
    void ExperimentGeometry(uint32_t& x, uint32_t& y, uint32_t& frames) const override
    {
        x = geometry[0];
        y = geometry[1];
        frames = geometry[2];
    }
    IRunState* RunState() const override { return run; }
};

inline std::vector<uint8_t> ReadAll(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void WriteAll(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A native file: a header of a new file with these sizes and count, then
// `frameBytesOnDisk` bytes of frames (default: exactly the frames), each byte
// its offset modulo 251 so that every frame differs.
inline std::vector<uint8_t> MakeKxd(uint16_t x, uint16_t y, uint32_t frames, int32_t type = X_SHORT,
                                    int64_t frameBytesOnDisk = -1)
{
    FileHeader h;
    FileHeader::NewValues v;
    v.xdim = x;
    v.ydim = y;
    v.frames = frames;
    v.dataType = type;
    v.swVersion = "test";
    h.InitNew(v);
    const uint64_t data =
        frameBytesOnDisk >= 0 ? uint64_t(frameBytesOnDisk) : uint64_t(x) * y * GetElementSize(type) * frames;
    std::vector<uint8_t> bytes(h.Bytes(), h.Bytes() + FileHeader::kSize);
    bytes.reserve(FileHeader::kSize + data);
    for (uint64_t i = 0; i < data; ++i)
        bytes.push_back(static_cast<uint8_t>(i % 251));
    return bytes;
}

// Installs a recording host and a message-box policy for each test, and
// gives it a folder of its own.
class DocTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        previous = DocHost::Install(&host);
    }
    void TearDown() override { DocHost::Install(previous); }

    std::string Path(const char* name) const { return dir.filePath(QString::fromUtf8(name)).toStdString(); }
    QString QPath(const char* name) const { return dir.filePath(QString::fromUtf8(name)); }

    // Opens an existing file; null (document deleted) when the open fails.
    CKxdDoc* Open(const std::string& path)
    {
        auto* doc = new CKxdDoc;
        if (!doc->OnOpenDocument(QString::fromStdString(path))) {
            delete doc;
            return nullptr;
        }
        doc->SetPathName(QString::fromStdString(path), FALSE);
        return doc;
    }

    QTemporaryDir dir;
    RecordingHost host;
    IDocumentHost* previous = nullptr;
    fw::ScopedMessageBoxPolicy boxes;
};
