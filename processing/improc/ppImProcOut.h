// CppImProcOut, the output page of the image-processing sheet: the output file, its data
// type (from the types the operation allows) and whether the result is shown.
// User-interface thread.
#pragma once

#include "ui/ControlIds.h"
#include "ui/QVPropPage.h"

#include <cstdint>

class CpsImProc;

class CppImProcOut : public ui::CQVPropPage
{
    DECLARE_DYNAMIC(CppImProcOut)
public:
    enum : fw::UINT
    {
        IDD = 2037,
        IDC_NAME = 85,
        IDC_FOLDER = 1910,
        IDC_BROWSE = ctl::procfiles::IDC_BROWSE,
        IDC_TYPE = 1242,
        IDC_DISPLAY = 163,
        IDC_X1 = 188,
        IDC_X2 = ctl::procfiles::IDC_REGION_X_END,
        IDC_Y1 = 189,
        IDC_Y2 = ctl::procfiles::IDC_REGION_Y_END,
        IDC_Z1 = 184,
        IDC_Z2 = 186,
    };
    // Bits of the allowed-type mask, in the order the list is filled.
    enum : uint32_t
    {
        kMaskByte = 16,
        kMaskInt16 = 8,
        kMaskLong = 2,
        kMaskFloat = 1,
        kMaskUint16 = 4,
    };

    CppImProcOut();

    void SetDataType(int32_t dataType, uint32_t mask);
    int32_t DataType() const { return m_dataType; }
    uint32_t Mask() const { return m_mask; }
    bool DisplayResult() const { return m_display; }
    const QString& OutputName() const { return m_output; }
    void SetOutputName(const QString& name);
    const QString& OutputFileVariable() const { return m_outputFileVariable; }
    // A non-empty name made a full path with the default extension; the controls follow.
    void CheckName();

    fw::BOOL OnInitDialog() override;
    fw::BOOL OnSetActive() override;
    fw::BOOL OnKillActive() override;

protected:
    void CreateControls() override;

private:
    CpsImProc* Sheet() const;
    void FillTypes();
    void OnType();
    void OnBrowse();
    void ReadName();

    int32_t m_dataType = 3;
    uint32_t m_mask = 31;
    bool m_display = true;
    QString m_output;
    QString m_outputFileVariable;
};
