// The automation calls that fail on a user's files or state, as one table that a macro run
// through Macro > Execute Macro and a client of the visible or hidden program each call.
// Every failure must answer its caller with its reason, no box may show or wait, and no
// file of the folder may change.
#pragma once

#include "documents/DataType.h"
#include "documents/FileHeader.h"

#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileDevice>
#include <QMap>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <initializer_list>
#include <unistd.h>
#include <vector>

namespace failing_calls {

// One argument of a step: text ("{dir}" is the test's folder), a number, or an object made
// by an earlier step.
struct Arg
{
    enum class Kind
    {
        Text,
        Number,
        Object
    } kind;
    QString text;
    std::int32_t number = 0;
};
inline Arg T(const char* text)
{
    return {Arg::Kind::Text, QString::fromUtf8(text)};
}
inline Arg N(std::int32_t number)
{
    return {Arg::Kind::Number, {}, number};
}
inline Arg O(const char* name)
{
    return {Arg::Kind::Object, QString::fromUtf8(name)};
}

// A step: an object made (member holds the ProgID), a method called or a property put.
struct Step
{
    enum class Kind
    {
        Create,
        Call,
        Put
    } kind;
    QString object;
    QString member;
    std::vector<Arg> args;
};
inline Step Create(const char* object, const char* progId)
{
    return {Step::Kind::Create, QString::fromUtf8(object), QString::fromUtf8(progId), {}};
}
inline Step Call(const char* object, const char* member, std::initializer_list<Arg> args = {})
{
    return {Step::Kind::Call, QString::fromUtf8(object), QString::fromUtf8(member), args};
}
inline Step Put(const char* object, const char* member, Arg value)
{
    return {Step::Kind::Put, QString::fromUtf8(object), QString::fromUtf8(member), {value}};
}

struct Case
{
    const char* what;
    std::vector<Step> steps;       // the last one is the call that fails
    const char* reason;            // part of what the caller reads
    bool needsPermissions = false; // a read-only folder holds only for a user other than root
    bool answersCode =
        false; // the call answers S_FALSE, and its result (an error code, False) is what a macro reads
};

// Root writes into a read-only folder all the same.
inline bool Root()
{
    return ::getuid() == 0;
}

constexpr std::int32_t kSetupName = 778;  // EXP_SETUPNAME
constexpr std::int32_t kSubtraction = 2;  // IMAGEMATH_SUBTRACTION
constexpr std::int32_t kLongPixels = 2;   // X_LONG
constexpr std::int32_t kNoGenerator = 99; // no QVTG_TYPES member
constexpr std::int32_t kNoControllerType = 99;

inline std::vector<Case> Cases()
{
    const auto doc = [](const char* path) {
        return std::vector<Step>{Create("d", "Pellam32.DocFile"), Call("d", "Open", {T(path)})};
    };
    const auto then = [](std::vector<Step> steps, std::initializer_list<Step> more) {
        steps.insert(steps.end(), more);
        return steps;
    };
    const auto math = [](const char* inputB) {
        return std::vector<Step>{
            Create("a", "Pellam32.ProcInput"),
            Put("a", "Value", T("{dir}/good.kxd")),
            Create("b", "Pellam32.ProcInput"),
            Put("b", "Value", T(inputB)),
            Create("m", "Pellam32.ProcMath"),
            Call("m", "Run", {O("a"), O("b"), N(kSubtraction), T("{dir}/out.kxd"), N(kLongPixels)})};
    };
    const auto setup = [](const char* path, const char* member) {
        return std::vector<Step>{Create("e", "Pellam32.ExpSetup"),
                                 Call("e", "SetParam", {N(kSetupName), T(path)}), Call("e", member)};
    };
    const auto defaults = [](const char* path) {
        return std::vector<Step>{Create("p", "Pellam32.Application"),
                                 Call("p", "LoadFactoryDefaults", {T(path)})};
    };
    return {
        {"Open of a file that is not there", doc("{dir}/missing.kxd"), "cannot find the file"},
        {"Open of an unknown extension", doc("{dir}/frame.xyz"), "invalid file extension"},
        {"Open in a folder that is not there", doc("{dir}/no/such/frame.kxd"), "cannot find the"},
        {"Open of a folder", doc("{dir}/folder.kxd"), "folder.kxd"},
        {"Open of garbage", doc("{dir}/junk.kxd"), "does not have experiment format"},
        {"Open of a cut file", doc("{dir}/cut.kxd"), "not opened and is unchanged"},
        {"SaveAs into a folder that is not there",
         then(doc("{dir}/good.kxd"), {Call("d", "SaveAs", {T("{dir}/no/such/saved.kxd")})}),
         "cannot find the path"},
        {"SaveAs onto a folder", then(doc("{dir}/good.kxd"), {Call("d", "SaveAs", {T("{dir}/folder.kxd")})}),
         "Access is denied"},
        {"SaveAs into a read-only folder",
         then(doc("{dir}/good.kxd"), {Call("d", "SaveAs", {T("{dir}/locked/saved.kxd")})}), "ccess", true},
        {"SaveAs onto a file another window holds",
         then(doc("{dir}/good.kxd"),
              {Create("o", "Pellam32.DocFile"), Call("o", "Open", {T("{dir}/other.kxd")}),
               Call("o", "SaveAs", {T("{dir}/good.kxd")})}),
         "open in another window"},
        {"Save of a new document into a folder that is not there",
         {Create("d", "Pellam32.DocFile"),
          Call("d", "Open", {T(""), N(4), N(4), N(1), N(kLongPixels), T("{dir}/no/such/new.kxd")}),
          Call("d", "Save")},
         "cannot find the path"},
        {"SaveAs after a failed Open",
         then(doc("{dir}/missing.kxd"), {Call("d", "SaveAs", {T("{dir}/saved.kxd")})}), "holds no document",
         false, true},
        {"SetControllerType of a type the controller library cannot make",
         {Create("h", "Pellam32.HWSetupUI"), Call("h", "SetControllerType", {N(kNoControllerType)})},
         "cannot create a controller of type 99"},
        {"ProcMath.Run with an input B that is not there", math("{dir}/missing.kxd"),
         "Cannot Open Input File 'B'", false, true},
        {"ProcMath.Run with inputs of different sizes", math("{dir}/other.kxd"), "Lies Outside The File",
         false, true},
        {"ExpSetup.Load of a file that is not there", setup("{dir}/missing.exs", "Load"), "missing.exs"},
        {"ExpSetup.Load of garbage", setup("{dir}/junk.exs", "Load"), "junk.exs"},
        {"ExpSetup.Save into a folder that is not there", setup("{dir}/no/such/saved.exs", "Save"),
         "saved.exs"},
        {"LoadFactoryDefaults of a file that is not there", defaults("{dir}/missing.ini"), "missing.ini"},
        {"LoadFactoryDefaults of garbage", defaults("{dir}/junk.ini"), "junk.ini"},
        {"PrintWindow.OpenFile of a file that is not there",
         {Create("w", "Pellam32.PrintWindow"), Call("w", "OpenFile", {T("{dir}/missing.txt")})},
         "missing.txt"},
        {"PrintWindow.SaveAs after a failed OpenFile",
         {Create("w", "Pellam32.PrintWindow"), Call("w", "OpenFile", {T("{dir}/missing.txt")}),
          Call("w", "SaveAs", {T("{dir}/printed.txt")})},
         "OpenFile or Print first"},
        {"QVTG.Create of no generator type",
         {Create("g", "Pellam32.QVTG"), Call("g", "Create", {N(kNoGenerator)})},
         "no generator type"},
    };
}

// A native file of frames of x by y 16-bit pixels, cut to keep bytes of pixels when given.
inline void WriteNative(const QString& path, std::uint32_t x, std::uint32_t y, std::uint32_t frames,
                        qint64 keep = -1)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = x;
    v.ydim = y;
    v.frames = frames;
    v.dataType = X_UINT16;
    v.swVersion = "test";
    header.InitNew(v);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    const qint64 pixels = qint64(x) * y * frames * 2;
    f.write(QByteArray(keep < 0 ? pixels : keep, '\x05'));
}

inline void WriteText(const QString& path, const QByteArray& text)
{
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(text);
}

// The user's files the cases work on, in folder (made here).
inline void WriteFiles(const QString& folder)
{
    QDir().mkpath(folder + QStringLiteral("/folder.kxd"));
    QDir().mkpath(folder + QStringLiteral("/locked"));
    QFile::setPermissions(folder + QStringLiteral("/locked"), QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    WriteNative(folder + QStringLiteral("/good.kxd"), 4, 4, 1);
    WriteNative(folder + QStringLiteral("/other.kxd"), 8, 8, 1);
    // Two frames of 4096 bytes in the header, 6000 bytes on disk: one frame fits.
    WriteNative(folder + QStringLiteral("/cut.kxd"), 64, 32, 2, 6000);
    WriteText(folder + QStringLiteral("/junk.kxd"), "not a data file at all");
    WriteText(folder + QStringLiteral("/frame.xyz"), "no known kind of file");
    WriteText(folder + QStringLiteral("/junk.exs"), QByteArray(700, '\x7f'));
    WriteText(folder + QStringLiteral("/junk.ini"), "\x01\x02 no section, no key \xff\xfe");
}

// The text of a case's argument, with the folder put in.
inline QString Text(const Arg& arg, const QString& folder)
{
    QString text = arg.text;
    return text.replace(QStringLiteral("{dir}"), folder);
}

// Every file below folder with its bytes: nothing may change.
inline QMap<QString, QByteArray> Snapshot(const QString& folder)
{
    QMap<QString, QByteArray> files;
    QDirIterator it(folder, QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        files.insert(path, it.fileInfo().isDir() || !f.open(QIODevice::ReadOnly) ? QByteArray("<dir>")
                                                                                 : f.readAll());
    }
    return files;
}

} // namespace failing_calls
