// In-memory data documents and document services for the run-document and
// process-output tests: parameters in maps, saves and closes recorded, no
// files and no windows. User-interface thread of the test.
#pragma once

#include "documents/PellamDoc.h"
#include "experiment/DocumentServices.h"

#include <map>
#include <memory>
#include <vector>

// Stands in for a data document and the services that create and find it, so that run-document
// code can be driven without files or windows. Parameter writes land in maps that later reads
// consult and that tests also fill or inspect directly. The services own each document they
// create, and a close only counts, so a raw pointer to a created document stays usable for as long
// as the services object lives. Switches such as saveModifiedAnswer and newWithPath must be set
// before the call they are meant to steer.
class FakeDocument : public CPellamDoc
{
public:
    std::map<int32_t, int32_t> longs;
    std::map<std::pair<int32_t, int>, double> doubles;
    std::map<int32_t, std::string> texts;
    std::map<int16_t, RoiRecord> rois;
    // Each GetParam call is logged here as id and index, although the index plays no part in the
    // lookup.
    std::vector<std::pair<int32_t, int>> longReads;
    int saveModifiedAnswer = 1;
    int saveModifiedCalls = 0;
    int closeCalls = 0;
    std::vector<QString> savedAs;
    uint32_t appendedFrames = 0;

    int16_t SetParam(int32_t id, int32_t value, int16_t = 0) override
    {
        longs[id] = value;
        return 1;
    }
    int16_t GetParam(int32_t id, int32_t& value, int16_t index = 0) override
    {
        longReads.push_back({id, index});
        const auto it = longs.find(id);
        // An id that was never set reads as 0 and still reports success, so a caller cannot tell
        // it from a stored 0.
        value = it == longs.end() ? 0 : it->second;
        return 1;
    }
    int16_t SetParamDouble(int32_t id, double value, int16_t index = 0) override
    {
        doubles[{id, index}] = value;
        return 1;
    }
    int16_t GetParamDouble(int32_t id, double& value, int16_t index = 0) override
    {
        const auto it = doubles.find({id, index});
        value = it == doubles.end() ? 0.0 : it->second;
        return 1;
    }
    int16_t GetParamString(int32_t id, char* buffer, uint16_t size) override
    {
        const std::string& t = texts[id];
        // One byte is kept for the terminator: "stamped" read with size 4 gives n = 3 and returns
        // "sta".
        const std::size_t n = std::min<std::size_t>(t.size(), size ? size - 1 : 0);
        std::copy_n(t.data(), n, buffer);
        buffer[n] = '\0';
        return 1;
    }
    int16_t SetParamString(int32_t id, const char* text, uint16_t) override
    {
        texts[id] = text;
        return 1;
    }
    int16_t GetRoi(int16_t index, RoiRecord& roi) override
    {
        // Reading an index that is not there inserts a default record, so rois.size() counts such
        // reads as well as writes.
        roi = rois[index];
        return 1;
    }
    int16_t SetRoi(int16_t index, const RoiRecord& roi) override
    {
        rois[index] = roi;
        return 1;
    }
    BOOL SaveModified() override
    {
        ++saveModifiedCalls;
        return saveModifiedAnswer;
    }
    BOOL DoSave(const QString& path, BOOL) override
    {
        // Only the path is recorded; path name and title stay as they were, so a test that needs a
        // saved document sets the path name itself.
        savedAs.push_back(path);
        return TRUE;
    }
    void OnCloseDocument() override
    {
        ++closeCalls;
        ClearWatchers();
    }
    BOOL AppendFrames(const NewFileInfo& info) override
    {
        appendedFrames += info.frames;
        return TRUE;
    }
    BOOL StampDate() override
    {
        texts[59] = "stamped";
        return TRUE;
    }
    uint64_t GetDataFileSize() override { return 0; }
};

// Creates fake documents, finds them by path, records what was asked.
class FakeDocumentServices : public IDocumentServices
{
public:
    std::vector<std::unique_ptr<FakeDocument>> documents;
    std::vector<QString> createdPaths;
    std::vector<DataDescription> createdRecords;
    int32_t dataType = 6;
    bool newWithPath = true;
    int prepareCalls = 0;
    int resetViews = 0;
    bool saveWindowPos = false;
    std::vector<bool> saveWindowPosAtCreate;

    CPellamDoc* FindOpenDataDocument(const QString& fullPath) override
    {
        // Closed documents stay in the list and are skipped here. A title is compared only while
        // the path name is empty, and an empty search path matches nothing.
        for (auto& d : documents)
            if (d->closeCalls == 0 && !fullPath.isEmpty() &&
                (d->GetPathName() == fullPath || (d->GetPathName().isEmpty() && d->GetTitle() == fullPath)))
                return d.get();
        return nullptr;
    }
    QString GetDefaultExtension() override { return QStringLiteral(".kxd"); }
    QString UntitledName() override { return QStringLiteral("Untitled"); }
    CPellamDoc* OpenNewDataDocument(bool, const DataDescription& record) override
    {
        auto doc = std::make_unique<FakeDocument>();
        const QString path = record.path ? *record.path : QString();
        // A native document is created as its file; an unsaved one only carries the name.
        if (newWithPath)
            doc->SetPathName(path, FALSE);
        else
            doc->SetTitle(path);
        // The description is copied under the parameter ids, so that a later geometry comparison
        // through GetParam sees what the document was created with.
        doc->longs[6] = record.xSize;
        doc->longs[7] = record.ySize;
        doc->longs[90] = record.frameCount;
        doc->longs[9] = record.dataType;
        createdPaths.push_back(path);
        createdRecords.push_back(record);
        // Keeps the flag as it stood at creation, because a caller may switch it back straight
        // afterwards.
        saveWindowPosAtCreate.push_back(saveWindowPos);
        documents.push_back(std::move(doc));
        return documents.back().get();
    }
    bool PrepareForRun(CPellamDoc*, const DataDescription&) override
    {
        ++prepareCalls;
        return true;
    }
    int32_t RunDataType(ControllerFunctionTable*) override { return dataType; }
    void ResetRunDocumentViews(CPellamDoc*) override { ++resetViews; }
    bool SetSaveWindowPos(bool save) override
    {
        // Handing back the old value lets the caller restore it after a temporary change.
        const bool previous = saveWindowPos;
        saveWindowPos = save;
        return previous;
    }
};
