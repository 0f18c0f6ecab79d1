// The eight pages of the file-information sheet, each filling from (and exporting)
// one part of the document's header. User-interface thread only.
#pragma once

#include "fileinfo/FInfoPage.h"

#include <array>

namespace app {

class CFInfoGen : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoGen)
public:
    static constexpr fw::UINT IDD = 3015;
    static constexpr fw::UINT IDC_EDIT = 5739, IDC_SAVE = 252, IDC_CANCEL_EDITS = 5728;
    static constexpr fw::UINT IDC_LINE1 = 5745, IDC_COUNTER1 = 5750;
    // The header's comment field holds 80 bytes.
    static constexpr int kCommentBytes = 80;

    CFInfoGen();
    void Fill(fw::CWnd* target) override;
    bool IsEditing() const { return m_editing; }
    const QString& Comment(int line) const { return m_comments[std::size_t(line)]; }

    void OnEditComments();
    void OnSaveAllEdits();
    void OnCancelAllEdits();
    void OnChangeComment(int line);

protected:
    void CreateControls() override;

private:
    void LeaveEditing();
    std::array<QString, 5> m_comments;
    bool m_editing = false;
    bool m_filling = false;
};

class CFInfoHW : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoHW)
public:
    static constexpr fw::UINT IDD = 3013;
    CFInfoHW();
    void Fill(fw::CWnd* target) override;
    // "Normal", or Rotate/Reverse/Flip joined by "/".
    static QString OrientationText(std::int32_t geometric);

protected:
    void CreateControls() override;
};

class CFInfoExp : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoExp)
public:
    static constexpr fw::UINT IDD = 3014;
    CFInfoExp();
    void Fill(fw::CWnd* target) override;
    // "14 : Dec : 2026" from 14Dec2026; "Unknown" when empty; short texts as stored.
    static QString DateText(const QString& stored);
    // "hh:mm:ss" from hhmmss; short texts as stored.
    static QString TimeText(const QString& stored);

protected:
    void CreateControls() override;
};

class CFInfoROI : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoROI)
public:
    static constexpr fw::UINT IDD = 3017;
    static constexpr int kRows = 10;
    CFInfoROI();
    void Fill(fw::CWnd* target) override;

protected:
    void CreateControls() override;
};

class CFInfoCal : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoCal)
public:
    static constexpr fw::UINT IDD = 3016;
    CFInfoCal();
    void Fill(fw::CWnd* target) override;
    // The name of an x-calibration unit.
    static QString UnitName(std::int32_t unit);

protected:
    void CreateControls() override;
};

class CFInfoProc : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoProc)
public:
    static constexpr fw::UINT IDD = 3018;
    CFInfoProc();
    void Fill(fw::CWnd* target) override;

protected:
    void CreateControls() override;
};

class CFInfoSpec : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoSpec)
public:
    static constexpr fw::UINT IDD = 3020;
    CFInfoSpec();
    void Fill(fw::CWnd* target) override;

protected:
    void CreateControls() override;
};

class CFInfoPulser : public CFInfoPage {
    DECLARE_DYNAMIC(CFInfoPulser)
public:
    static constexpr fw::UINT IDD = 3022;
    CFInfoPulser();
    void Fill(fw::CWnd* target) override;

protected:
    void CreateControls() override;
};

} // namespace app
