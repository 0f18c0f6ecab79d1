// The data document's server item: its extent, its one-line presentation and its storage.
#include "app/application/PellamSrvrItem.h"
#include "documents/DataType.h"
#include "documents/FileHeader.h"
#include "documents/KxdDoc.h"
#include "platform/gdi/DC.h"

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Checks the extent, drawing and storage of a data document's server item. Each test writes a
// one-frame, zero-filled file with WriteFile, opens it in a CKxdDoc and builds items on that
// document. The extent follows the file's width and height while the document lives, and falls to
// zero once it is gone.
QString WriteFile(const QTemporaryDir& dir, std::uint16_t x, std::uint16_t y)
{
    FileHeader header;
    FileHeader::NewValues v;
    v.xdim = x;
    v.ydim = y;
    v.frames = 1;
    v.dataType = X_SHORT;
    header.InitNew(v);
    const QString path = dir.filePath(QStringLiteral("item.kxd"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write(reinterpret_cast<const char*>(header.Bytes()), FileHeader::kSize);
    f.write(QByteArray(qsizetype(header.FrameBytes()), '\0'));
    return path;
}

} // namespace

TEST(PellamSrvrItem, A512By256FileHasThatExtentAndDrawsTheCentredLine)
{
    QTemporaryDir dir;
    CKxdDoc doc;
    ASSERT_TRUE(doc.OnOpenDocument(WriteFile(dir, 512, 256)));
    app::CPellamSrvrItem item(&doc);
    QSize extent;
    ASSERT_TRUE(item.OnGetExtent(app::CPellamSrvrItem::DVASPECT_CONTENT, extent));
    EXPECT_EQ(extent, QSize(512, 256));
    // An aspect other than content is refused.
    EXPECT_FALSE(item.OnGetExtent(2, extent));

    QImage image(512, 256, QImage::Format_RGB32);
    image.fill(Qt::white);
    QSize drawn;
    {
        // The inner scope ends the device context before the pixels are read back.
        gdi::CDC dc(&image);
        dc.SetMapMode(gdi::MM_ANISOTROPIC);
        dc.SetViewportExt(512, 256);
        ASSERT_TRUE(item.OnDraw(&dc, drawn));
    }
    EXPECT_EQ(drawn, QSize(512, 256));
    // The bounds start inverted, so a picture without dark pixels leaves left at 512 and right at
    // -1 and fails the assertion after the loop.
    int left = 512, right = -1, top = 256;
    for (int y = 0; y < 256; ++y)
        for (int x = 0; x < 512; ++x)
            if (qGray(image.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
            }
    ASSERT_GE(right, left);
    EXPECT_NEAR((left + right) / 2.0, 256.0, 4.0);
    // Half of 256 is 128, so it is the top edge of the text, not its middle, that sits at half
    // height.
    EXPECT_NEAR(top, 128, 6);
}

TEST(PellamSrvrItem, ALinkedItemStoresNothingAndAClosedDocumentLeavesItEmpty)
{
    QTemporaryDir dir;
    // Held by pointer so that the document can be destroyed while the items built on it still
    // exist.
    auto doc = std::make_unique<CKxdDoc>();
    ASSERT_TRUE(doc->OnOpenDocument(WriteFile(dir, 16, 8)));
    app::CPellamSrvrItem linked(doc.get(), true);
    EXPECT_TRUE(linked.IsLinkedItem());
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(linked.Serialize(buffer, true));
    EXPECT_EQ(buffer.size(), 0);
    app::CPellamSrvrItem embedded(doc.get());
    EXPECT_FALSE(embedded.IsLinkedItem());
    doc.reset();
    EXPECT_EQ(embedded.GetDocument(), nullptr);
    // Preset to 1 by 1, so a result of 0 by 0 must have been written by the call.
    QSize extent(1, 1);
    embedded.OnGetExtent(app::CPellamSrvrItem::DVASPECT_CONTENT, extent);
    EXPECT_EQ(extent, QSize(0, 0));
}
