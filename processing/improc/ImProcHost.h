// What the image-processing sheet needs of the application: the main window, the hidden
// start, the active data window's document and region (as its Mouse button takes them),
// opening a data file by name, the menu commands' enable flags and the program's registry
// key. The application installs its implementation at start-up (tests install their own).
// User-interface thread.
#pragma once

#include <QString>
#include <cstdint>

class CPellamDoc;
namespace fw {
class CWnd;
}

// The region of the active data window: document, pixels, strips and the cursor's frame
// (1-based, inclusive). accepted is false for a picture type that gives no region.
struct ImProcRegion
{
    CPellamDoc* document = nullptr;
    int32_t xStart = 1, xEnd = 0, yStart = 1, yEnd = 0, frame = 1;
    bool accepted = false;
};

class IImProcHost
{
public:
    virtual ~IImProcHost() = default;
    virtual fw::CWnd* MainWindow() = 0;
    virtual bool IsHidden() = 0;
    // False without an active data window.
    virtual bool ActiveRegion(ImProcRegion& out) = 0;
    // The data file opened as a document (no window), or null; CloseDocument ends it.
    virtual CPellamDoc* OpenDataDocument(const QString& path) = 0;
    virtual void CloseDocument(CPellamDoc* document) = 0;
    virtual void SetCommandEnable(uint32_t commandId, bool enable) = 0;
    // Values under the program's registry key, subkey "Image Processing": false when absent.
    virtual bool ReadRegistryValue(const char* name, uint32_t size, void* data) = 0;
    virtual void WriteRegistryValue(const char* name, uint32_t size, const void* data) = 0;
    // The same under the subkey "Photon Estimation" (the custom filter's side).
    virtual bool ReadPhotonRegistryValue(const char* name, uint32_t size, void* data) = 0;
    virtual void WritePhotonRegistryValue(const char* name, uint32_t size, const void* data) = 0;
    // The open dialog ("Input File") or the save dialog ("Output File"); empty when cancelled.
    virtual QString BrowseFile(bool open, const QString& title, const QString& initial) = 0;
};

IImProcHost* GetImProcHost();
void SetImProcHost(IImProcHost* host);
