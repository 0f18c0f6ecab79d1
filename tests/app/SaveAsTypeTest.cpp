// Save As through the program's document manager: the file type chosen in the
// dialog decides what is written, and only the all-files entry leaves it to the
// name's extension. Files are read back with libtiff, not with our reader.
#include "app/application/PellamDocMgr.h"
#include "app/application/PellamDocTemplate.h"
#include "display/Tif8Picture.h"
#include "documents/DmCmd.h"
#include "documents/FileFormat.h"
#include "documents/KxdDoc.h"
#include "documents/Tif8Doc.h"
#include "documents/TiffDoc.h"
#include "platform/framework/dialogs/MessageBox.h"
#include "platform/framework/docview/WinApp.h"
#include "ui/AppStrings.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <tiffio.h>

using namespace fw;

namespace {

struct Written
{
    bool tiff = false;
    uint16_t bits = 0;
    uint16_t format = 0;
    uint16_t pages = 0;
    std::vector<std::vector<uint8_t>> rows; // of the first page
};

Written ReadWithLibtiff(const std::string& path)
{
    Written w;
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return w;
    w.tiff = true;
    TIFFGetField(t, TIFFTAG_BITSPERSAMPLE, &w.bits);
    TIFFGetField(t, TIFFTAG_SAMPLEFORMAT, &w.format);
    uint32_t height = 0;
    TIFFGetField(t, TIFFTAG_IMAGELENGTH, &height);
    for (uint32_t r = 0; r < height; ++r) {
        std::vector<uint8_t> row(static_cast<std::size_t>(TIFFScanlineSize64(t)));
        if (TIFFReadScanline(t, row.data(), r, 0) != 1) break;
        w.rows.push_back(row);
    }
    w.pages = TIFFNumberOfDirectories(t);
    TIFFClose(t);
    return w;
}

class SaveAsType : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        CTiffDoc::SetTif8PictureMaker(&MakeTif8Picture); // as the application does at start-up
        auto manager = std::make_unique<CPellamDocMgr>();
        m_manager = manager.get();
        m_app.SetDocManager(std::move(manager));
        for (auto [id, type, cls] : {std::tuple{app::IDS_TEMPLATE_KXD, 1, RUNTIME_CLASS(CKxdDoc)},
                                     std::tuple{app::IDS_TEMPLATE_TIFF, 2, RUNTIME_CLASS(CTiffDoc)},
                                     std::tuple{app::IDS_TEMPLATE_TIFF8, 3, RUNTIME_CLASS(CTif8Doc)}})
            m_app.AddDocTemplate(
                new CPellamDocTemplate(id, app::LoadAppString(id), cls, nullptr, nullptr, type));
    }
    void TearDown() override { CPellamDocMgr::SetFilePrompt(nullptr); }

    // The last entry of a document's Save As list: each format it lists, then all files.
    static int AllFilesEntry()
    {
        const auto formats = FileFormat::All();
        return 1 + int(std::count_if(formats.begin(), formats.end(),
                                     [](const FileFormat& f) { return f.IsListed(true); }));
    }

    // The dialog answers with this filter entry (from 1; 0: all files) and this name.
    void Answer(int filter, const std::string& path)
    {
        CPellamDocMgr::SetFilePrompt(
            [filter, path](QStringList& names, BOOL, const QStringList& filters, int, const QString&) {
                EXPECT_EQ(filters.size(), AllFilesEntry());
                names = {QString::fromStdString(path)};
                return filter ? filter : AllFilesEntry();
            });
    }

    // A new document of that shape whose pixel i of frame k is ramp(k, i).
    template <class Doc, class Pixel>
    Doc* NewRamp(uint32_t x, uint32_t y, uint32_t frames, int32_t type, Pixel (*ramp)(uint32_t, int))
    {
        auto* doc = new Doc;
        NewFileInfo info;
        info.xdim = x;
        info.ydim = y;
        info.frames = frames;
        info.dataType = type;
        info.name = QStringLiteral("ramp");
        if (!doc->CreateNewFile(&info)) {
            delete doc;
            return nullptr;
        }
        for (uint32_t k = 1; k <= frames; ++k) {
            auto* p = reinterpret_cast<Pixel*>(doc->GetFramePointer(k, TRUE)->data);
            for (int i = 0; i < int(x * y); ++i)
                p[i] = ramp(k, i);
        }
        return doc;
    }

    // A new native document of 3 frames of 16-bit ramps, rows growing downwards,
    // inside the default display range 0..256.
    CKxdDoc* NewNative()
    {
        return NewRamp<CKxdDoc, uint16_t>(6, 4, 3, X_UINT16,
                                          [](uint32_t k, int i) { return uint16_t(k + 10 * i); });
    }

    // A new TIFF document of 2 frames of signed ramps.
    CTiffDoc* NewTiff()
    {
        return NewRamp<CTiffDoc, int16_t>(5, 3, 2, X_SHORT,
                                          [](uint32_t k, int i) { return int16_t(7 * i - 40 + int(k)); });
    }

    std::string Path(const char* name) const { return m_dir.filePath(QString::fromUtf8(name)).toStdString(); }

    QTemporaryDir m_dir;
    CWinApp m_app{QStringLiteral("Lumetra/32")};
    CPellamDocMgr* m_manager = nullptr;
    ScopedMessageBoxPolicy m_boxes;
};

} // namespace

TEST_F(SaveAsType, ChosenEightBitTiffWritesEightBitsWhateverTheName)
{
    CKxdDoc* doc = NewNative();
    ASSERT_NE(doc, nullptr);
    const std::string path = Path("chosen.tif");
    Answer(3, path);
    doc->OnFileSaveAs();
    const Written w = ReadWithLibtiff(path);
    ASSERT_TRUE(w.tiff);
    EXPECT_EQ(w.bits, 8);
    EXPECT_EQ(w.format, SAMPLEFORMAT_UINT);
    EXPECT_EQ(w.pages, 3);
    ASSERT_EQ(w.rows.size(), 4u);
    // Grey levels of the display, rising with the data from the top row down.
    for (std::size_t r = 0; r < 4; ++r)
        for (std::size_t x = 0; x < 6; ++x) {
            EXPECT_GE(w.rows[r][x], 10);
            EXPECT_LE(w.rows[r][x], 245);
            if (x) {
                EXPECT_GE(w.rows[r][x], w.rows[r][x - 1]);
            }
        }
    EXPECT_LT(w.rows[0][0], w.rows[3][5]);
    // A conversion leaves the document on its own file, and the recorded line
    // names the conversion.
    EXPECT_TRUE(doc->IsTemporary());
    EXPECT_EQ(doc->LastSaveAsType(), dt_TIF8);
    EXPECT_EQ(doc->LastSaveAsTarget().toStdString(), path);
    doc->OnCloseDocument();
}

TEST_F(SaveAsType, ChosenTiffWritesFullPrecisionAndAllFilesFollowsTheExtension)
{
    struct Case
    {
        int filter;
        const char* name;
        uint16_t bits; // 0: the native file
    };
    const Case cases[] = {
        {2, "full.tif", 16},
        {0, "by-extension.tif", 16},
        {3, "eight.tif", 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CKxdDoc* doc = NewNative();
        ASSERT_NE(doc, nullptr);
        Answer(c.filter, Path(c.name));
        doc->OnFileSaveAs();
        const Written w = ReadWithLibtiff(Path(c.name));
        ASSERT_TRUE(w.tiff);
        EXPECT_EQ(w.bits, c.bits);
        EXPECT_EQ(w.format, SAMPLEFORMAT_UINT);
        if (c.bits == 16) {
            ASSERT_EQ(w.rows.size(), 4u);
            const auto* first = reinterpret_cast<const uint16_t*>(w.rows[0].data());
            const auto* last = reinterpret_cast<const uint16_t*>(w.rows[3].data());
            EXPECT_EQ(first[0], 1);
            EXPECT_EQ(last[5], 1 + 10 * 23);
        }
        doc->OnCloseDocument();
    }
}

TEST_F(SaveAsType, ChosenNativeTypeForATiffDocumentWritesTheNativeFile)
{
    auto doc = std::make_unique<CTif8Doc>();
    NewFileInfo info;
    info.xdim = 5;
    info.ydim = 2;
    info.frames = 2;
    info.dataType = X_SHORT;
    ASSERT_TRUE(doc->CreateNewFile(&info));
    const std::string path = Path("native.kxd");
    Answer(1, path);
    doc->OnFileSaveAs();
    EXPECT_EQ(std::filesystem::file_size(path), 4100u + 2u * 5u * 2u * 2u);
    // And "TIFF File" from an 8-bit document is the full-precision writer.
    Answer(2, Path("full.tif"));
    doc->OnFileSaveAs();
    const Written w = ReadWithLibtiff(Path("full.tif"));
    ASSERT_TRUE(w.tiff);
    EXPECT_EQ(w.bits, 16);
    EXPECT_EQ(w.format, SAMPLEFORMAT_INT);
}

// The type list as the Save As dialog receives it, and what each entry writes,
// to the byte: the list and the writers are one registry, and neither its texts,
// their order nor a written file may change with it.
TEST_F(SaveAsType, EachEntryOfTheTypeListWritesItsFileToTheByte)
{
    QStringList shown;
    int initial = 0;
    m_manager->SetFileType(2);
    auto answer = [&](int filter, const std::string& path) {
        CPellamDocMgr::SetFilePrompt([&shown, &initial, filter, path](QStringList& names, BOOL open,
                                                                      const QStringList& filters, int first,
                                                                      const QString&) {
            EXPECT_FALSE(open);
            shown = filters;
            initial = first;
            names = {QString::fromStdString(path)};
            return filter;
        });
    };
    struct Case
    {
        bool tiffSource;
        int filter; // 0: all files, the last entry
        const char* name;
        const char* sha1; // of the file written, first 16 hex digits
    };
    const Case cases[] = {
        {false, 1, "n1.kxd", "e8905925383f5099"},  {false, 2, "n2.tif", "df9a53b9f3b3c888"},
        {false, 3, "n3.tif", "2aefcfe09f160908"},  {false, 0, "n4.txt", "72211d75b6b8505d"},
        {false, 0, "n4.tiff", "df9a53b9f3b3c888"}, {false, 0, "n4.dat", "e8905925383f5099"},
        {true, 1, "t1.kxd", "19cc007ce6ced9d1"},   {true, 2, "t2.tif", "3cb63a149847110c"},
        {true, 3, "t3.tif", "676fa52e2a9d7b73"},   {true, 0, "t4.txt", "2d2b971fc58ee2f4"},
        {true, 0, "t4.kxd", "19cc007ce6ced9d1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CPellamDoc* doc = c.tiffSource ? static_cast<CPellamDoc*>(NewTiff()) : NewNative();
        ASSERT_NE(doc, nullptr);
        std::tm day{};
        day.tm_year = 101;
        day.tm_mon = 8;
        day.tm_mday = 9;
        doc->Header()->SetCreationDate(day); // the header's one stamp of the clock
        answer(c.filter ? c.filter : AllFilesEntry(), Path(c.name));
        doc->OnFileSaveAs();
        // The data-file types first, all files last; export formats join between them.
        ASSERT_EQ(shown.size(), AllFilesEntry());
        EXPECT_EQ(shown.mid(0, 3),
                  (QStringList{QStringLiteral("Pellam Data (*.KXD)"), QStringLiteral("TIFF File (*.TIF)"),
                               QStringLiteral("8-bit TIFF File (*.TIF)")}));
        EXPECT_EQ(shown.back(), QStringLiteral("All Files (*)"));
        EXPECT_EQ(initial, 2) << "the default data-file type's entry";
        QFile file(QString::fromStdString(Path(c.name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray sha =
            QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha1).toHex().left(16);
        EXPECT_EQ(sha.toStdString(), c.sha1);
        doc->OnCloseDocument();
        EXPECT_TRUE(fw::MessageBoxService::Log().empty())
            << fw::MessageBoxService::Log()[0].text.toStdString();
    }
}
