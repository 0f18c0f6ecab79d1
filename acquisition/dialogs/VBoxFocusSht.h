// CVBoxFocusSht, the modeless focus sheet of the video control boxes: "Camera"
// (CVBoxFocus) and, for the box of type 4, "Box" (CVBoxFocus2). Every change is
// written to the controller at once. User-interface thread.
#pragma once

#include "platform/framework/dialogs/PropertyPage.h"
#include "platform/framework/dialogs/PropertySheet.h"

#include <QRect>
#include <cstdint>

// The pages' common part: sliders with their value edits, and flag buttons.
class CVBoxFocusPage : public fw::CPropertyPage {
public:
    struct SliderRow {
        fw::UINT slider;
        fw::UINT edit;
        int32_t param;
        const char* label;
        double scale;  // value = scale * position + offset
        double offset;
    };
    struct Flag {
        fw::UINT button;
        int32_t param;
        const char* caption;
    };

    CVBoxFocusPage(fw::UINT templateId, const QString& caption, std::initializer_list<SliderRow> sliders,
                   std::initializer_list<Flag> flags);
    // Reads every value and flag of the page from the controller.
    virtual void ReadValues();
    // The value a slider position stands for.
    double ValueAt(fw::UINT slider, int position) const;

protected:
    void CreateControls() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    virtual void AddExtraControls(class QVBoxLayout*) {}
    void ShowValue(const SliderRow& s, double value);
    void OnEditLeft(const SliderRow& s);

    std::vector<SliderRow> m_sliders;
    std::vector<Flag> m_flags;
};

class CVBoxFocus : public CVBoxFocusPage {
public:
    static constexpr fw::UINT IDD = 1014;
    enum : fw::UINT { IDC_GROUP_A = 1536, IDC_GROUP_B = 1541 };
    CVBoxFocus();
    void ReadValues() override;

protected:
    void AddExtraControls(class QVBoxLayout* layout) override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;
};

class CVBoxFocus2 : public CVBoxFocusPage {
public:
    static constexpr fw::UINT IDD = 1016;
    CVBoxFocus2();
    fw::BOOL OnSetActive() override;
};

class CVBoxFocusSht : public fw::CPropertySheet {
public:
    static constexpr fw::UINT IDC_CLOSE = 16;
    static constexpr fw::UINT IDC_HELP = 9;
    static constexpr fw::UINT WM_PLACE_PAGE = fw::WM_APP + 15;

    // Opens the sheet for the current controller of type 11 ("Ivora Focus") or 4
    // ("Control Box Focus"); nothing while one is open.
    static CVBoxFocusSht* ShowVideoBoxFocusSheet(const QString& caption, fw::CWnd* parent, int firstPage = 0);
    static CVBoxFocusSht* Current();
    ~CVBoxFocusSht() override;

    CVBoxFocus* CameraPage() { return &m_camera; }
    CVBoxFocus2* BoxPage() { return m_hasBox ? &m_box : nullptr; }

protected:
    CVBoxFocusSht(const QString& caption, fw::CWnd* parent, int firstPage, bool withBox);
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnCmdMsg(fw::UINT nID, int nCode, void* pExtra, fw::AFX_CMDHANDLERINFO* pHandlerInfo) override;

private:
    CVBoxFocus m_camera;
    CVBoxFocus2 m_box;
    bool m_hasBox = false;
    bool m_buttonsMade = false;
};
