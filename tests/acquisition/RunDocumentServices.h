// The document services of a run outside the program: native run documents created
// where the settings say, remembered for closing, and a hook that may open a window on
// each new one. No test framework here, so benchmarks use it too.
#pragma once

#include "acquisition/RunEngine.h"
#include "documents/KxdDoc.h"
#include "experiment/DocumentServices.h"

#include <functional>
#include <vector>

class RunDocumentServices : public IDocumentServices
{
public:
    std::vector<CPellamDoc*> created;
    std::function<void(CPellamDoc*)> onCreated; // e.g. opens a window on the new run document
    CPellamDoc* FindOpenDataDocument(const QString& path) override
    {
        return CPellamDoc::FindOpenDocumentByPath(path);
    }
    QString GetDefaultExtension() override { return QStringLiteral(".kxd"); }
    QString UntitledName() override { return QStringLiteral("Untitled"); }
    CPellamDoc* OpenNewDataDocument(bool, const DataDescription& r) override
    {
        auto* d = new CKxdDoc;
        NewFileInfo info;
        info.xdim = uint32_t(r.xSize);
        info.ydim = uint32_t(r.ySize);
        info.frames = uint32_t(r.frameCount);
        info.dataType = r.dataType;
        info.name = *r.path + GetDefaultExtension();
        if (!d->CreateNewFile(&info)) {
            delete d;
            return nullptr;
        }
        d->SetPathName(info.name, FALSE);
        created.push_back(d);
        if (onCreated) onCreated(d);
        return d;
    }
    // As the application does: an appended run grows the file by the run's frames.
    bool PrepareForRun(CPellamDoc* d, const DataDescription& r) override
    {
        if (!d || !r.append) return d != nullptr;
        NewFileInfo info;
        info.xdim = uint32_t(r.xSize);
        info.ydim = uint32_t(r.ySize);
        info.frames = uint32_t(r.frameCount);
        info.dataType = r.dataType;
        info.append = true;
        return d->AppendFrames(info) != FALSE;
    }
    int32_t RunDataType(ControllerFunctionTable* c) override { return GetRunDataType(c); }
    void ResetRunDocumentViews(CPellamDoc*) override {}
    bool SetSaveWindowPos(bool save) override { return save; }
};
