// CGrafState: the application-wide display defaults every new data window starts
// from, loaded from the program's profile when created and written back when
// destroyed. One instance, owned by the main frame; user-interface thread only.
#pragma once

#include "display/DispInfo.h"

#include <cstdint>

namespace win32 {
class Profile;
}

// What the defaults need of a data window when it opens or closes; the data window
// implements it over its frame and MDI client.
class IDisplayWindow
{
public:
    struct Placement
    {
        int32_t showCmd = 0; // 1: shown normally
        DRECT32 normal;      // the normal (restored) rectangle
    };
    virtual ~IDisplayWindow() = default;
    virtual CDispInfo& DisplayInfo() = 0;
    virtual bool GetPlacement(Placement& placement) const = 0;
    virtual bool SetPlacement(const Placement& placement) = 0;
    virtual bool GetMdiClientRect(DRECT32& rect) const = 0;
};

class CGrafState : public CDispInfo
{
public:
    // Section and key names of the stored defaults.
    static constexpr const char* kLabels = "Labels";
    static constexpr const char* kCalibration = "Calibration";
    static constexpr const char* kDisplay = "Display";
    static constexpr const char* kHorizontalFont = "Horizontal Font";
    static constexpr const char* kVerticalFont = "Vertical Font";

    // Without a profile the defaults are neither loaded nor saved.
    CGrafState();
    explicit CGrafState(win32::Profile* profile);
    ~CGrafState() override;

    void LoadFromProfile();
    // Values of a damaged profile outside their ranges back to their defaults.
    void TakeDefaultsForBadValues();
    void SaveToProfile();
    void LoadFont(const char* section, gdi::LOGFONT& font);
    void SaveFont(const char* section, const gdi::LOGFONT& font);

    // A closing window gives its state; a new window takes it. Both answer whether
    // the window placement was read (0 when window positions are not kept).
    int SaveWindowState(IDisplayWindow& window);
    int RestoreWindowState(IDisplayWindow& window);

    int GetSaveWindowPos() const { return m_saveWindowPos; }
    int SetSaveWindowPos(int on);
    int GetKeepCursorPos() const { return m_keepCursorPos; }
    int SetKeepCursorPos(int on);

    int32_t m_saveWindowPos = 0;
    int32_t m_keepCursorPos = 1;
    DRECT32 m_windowRect;
    int32_t m_useRangesOnce = 0;
    int32_t m_applyCalibOnce = 1; // in memory only

private:
    void SetDefaults();
    win32::Profile* m_profile = nullptr;
};
