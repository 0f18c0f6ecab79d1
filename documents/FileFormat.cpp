// The file formats: the one table of them, and what is read from a row.
#include "documents/FileFormat.h"

#include "documents/KxdDoc.h"
#include "documents/PellamDoc.h"
#include "documents/Tif8Doc.h"
#include "documents/TiffConverter.h"
#include "documents/TiffDoc.h"
#include "platform/win32/Paths.h"
#include "ui/AppStrings.h"

#include <QStringList>
#include <iterator>

namespace {

// In docType order. The native file is written only by the documents that know how
// (the TIFF documents); a native document saved as its own type is saved, not converted.
constexpr FileFormat kFormats[] = {
    {dt_KXD, app::IDS_TEMPLATE_KXD, RUNTIME_CLASS(CKxdDoc), nullptr, nullptr, ".kxd", nullptr},
    {dt_TIFF, app::IDS_TEMPLATE_TIFF, RUNTIME_CLASS(CTiffDoc), nullptr, nullptr, ".tif .tiff",
     &TiffConverter::KxdToTiff},
    {dt_TIF8, app::IDS_TEMPLATE_TIFF8, RUNTIME_CLASS(CTif8Doc), nullptr, nullptr, "", &CTiffDoc::WriteTif8},
    {dt_ASCII, 0, nullptr, nullptr, nullptr, ".txt", &CPellamDoc::ExportAscii},
};

// Every docType between none and the count has its row, in order.
constexpr bool RowsFollowTheTypes()
{
    int expected = dt_KXD;
    for (const FileFormat& f : kFormats)
        if (f.type != expected++) return false;
    return expected == dt_NUMTYPES;
}
static_assert(std::size(kFormats) == dt_NUMTYPES - 1 && RowsFollowTheTypes(),
              "one file format per docType, in type order");

// Field of the template's document strings: 3 the filter, 4 the extension.
QString TemplateField(unsigned id, int field)
{
    return app::LoadAppString(id).split(QLatin1Char('\n')).value(field);
}

} // namespace

QString FileFormat::FilterName() const
{
    if (templateStrings) return TemplateField(templateStrings, 3).section(QLatin1String(" ("), 0, 0);
    return QString::fromLatin1(filterName);
}

QString FileFormat::Extension() const
{
    return templateStrings ? TemplateField(templateStrings, 4) : QString::fromLatin1(extension);
}

std::span<const FileFormat> FileFormat::All()
{
    return kFormats;
}

const FileFormat* FileFormat::Find(int type)
{
    for (const FileFormat& f : kFormats)
        if (f.type == type) return &f;
    return nullptr;
}

int FileFormat::TypeOfName(const QString& path)
{
    const std::string p = path.toStdString();
    for (const FileFormat& f : kFormats)
        for (const QString& ext : QString::fromLatin1(f.namedBy).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            if (win32::HasExtension(p, ext.toStdString())) return f.type;
    return 0;
}

bool FileFormat::IsDataFileType(int type)
{
    const FileFormat* f = Find(type);
    return f && f->reader;
}
