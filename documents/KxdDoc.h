// CKxdDoc, the document of a native KXD file: the whole file is mapped and is
// the document's memory, the header used in place, frames addressed in the
// mapping. New documents live in "~QR32" temporary files at full length until
// saved under a name. User-interface thread; the run stores frames from its
// thread under the document's mutex.
#pragma once

#include "documents/PellamDoc.h"

class CKxdDoc : public CPellamDoc
{
    DECLARE_DYNCREATE(CKxdDoc)
public:
    CKxdDoc();
    ~CKxdDoc() override;

    BOOL OnOpenDocument(const QString& path) override;
    // Flushes; under another name the file is moved (temporary) or copied
    // (named) to it, the old target replaced only once the new content is
    // complete, and the document continues on the new file.
    BOOL OnSaveDocument(const QString& path) override;
    BOOL CreateNewFile(const NewFileInfo* info) override;
    BOOL KeepFramesOfGoneFile() override;
    // Removes the temporary data files of new documents that no running instance holds
    // (left by a program that was killed); the number removed. At start-up.
    static int RemoveOrphanedDataFiles();

    int16_t SetParam(int32_t id, int32_t value, int16_t index = 0) override;
    int16_t GetParam(int32_t id, int32_t& value, int16_t index = 0) override;
    int16_t SetParamDouble(int32_t id, double value, int16_t index = 0) override;
    int16_t GetParamDouble(int32_t id, double& value, int16_t index = 0) override;
    int16_t GetParamString(int32_t id, char* buffer, uint16_t size) override;
    int16_t SetParamString(int32_t id, const char* text, uint16_t length) override;
    int16_t GetRoi(int16_t index, RoiRecord& roi) override;
    int16_t SetRoi(int16_t index, const RoiRecord& roi) override;

    // Null for frames outside 1..frame count, or whose bytes lie outside the file.
    CDataBlock* GetFramePointer(uint32_t frame, BOOL forWriting) override;
    bool PeekFrame(uint32_t frame, CDataBlock& out) const override;
    uint64_t GetDataFileSize() override;

    // ".KXD": field 4 of the native template's string.
    static QString GetDefaultExtension();
    // A new native file's title: its name with the default extension when it has none.
    void TitleAsNewFile(const QString& name) override;

private:
    // Reports that path is not a native data file; answers FALSE.
    BOOL RefuseFormat(const QString& path);
};
