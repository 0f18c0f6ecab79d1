// The formats a data document is written in, one row per docType in type order:
// File > Save As lists them, DocFile.SaveAs takes their numbers, the data templates
// open the ones with a reader, and every document's converters default to their
// writers. Constant; read on any thread, the writers run on the user-interface thread.
#pragma once

#include "documents/DataType.h"
#include "platform/framework/base/Types.h"

#include <QString>
#include <span>

class CPellamDoc;
namespace fw {
struct CRuntimeClass;
}

// Writes the source document as a file of the converter's type.
using DocConverter = fw::BOOL (*)(CPellamDoc* source, const QString& target);

struct FileFormat
{
    docType type;
    // The program strings of the data template that opens the format (its filter
    // name and extension); 0 for a format that is only written.
    unsigned templateStrings;
    // The document the template opens the format as; null for a format only written.
    const fw::CRuntimeClass* reader;
    // A written-only format's Save As entry and extension. Without a name it is not
    // listed, and only a name under All Files with one of its extensions reaches it;
    // with one it is listed where the caller writes the type chosen (a document's
    // Save As), while every save dialog lists the data-file types.
    const char* filterName;
    const char* extension;
    // The extensions (lower case, space-separated) by which a name under All Files
    // chooses the format; the first format that claims one wins.
    const char* namedBy;
    // Writes any data document in the format; null where only a document class that
    // knows its own content can (CPellamDoc::SetConverter).
    DocConverter writer;

    // Listed in a save dialog; exports: its caller writes the type chosen.
    bool IsListed(bool exports) const { return reader != nullptr || (exports && filterName != nullptr); }
    // "Pellam Data", as the Save As entry names the format.
    QString FilterName() const;
    // ".KXD": appended to a name without one, shown in the Save As entry.
    QString Extension() const;

    static std::span<const FileFormat> All();
    // Null outside the list.
    static const FileFormat* Find(int type);
    // The docType of a name by its extension; 0 when no format claims it.
    static int TypeOfName(const QString& path);
    // A type a data template opens and writes, so one that may be the default data-file type.
    static bool IsDataFileType(int type);
};
