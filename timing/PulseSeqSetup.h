// "Sequential Gating Setup": shots, start and end width and delay with their units, a
// fixed or exponential increment, repeats, gates per exposure and the sequence values
// file options; works on copies and writes the sheet's record and the main frame's
// options only on OK. CTwoColumnListDlg lists a computed width/delay sequence.
// User-interface thread only.
#pragma once

#include "platform/framework/dialogs/Dialog.h"
#include "ui/ControlIds.h"

#include <QString>
#include <cstdint>
#include <vector>

namespace timing {

class CTGGenSheet;
struct PulserInstance;

class CTwoColumnListDlg : public fw::CDialog {
    DECLARE_DYNAMIC(CTwoColumnListDlg)
public:
    enum : fw::UINT { IDD = 2332, IDC_LIST = 2356 };
    CTwoColumnListDlg(const QString& title, std::uint32_t rows, const QString& firstHeader, const double* first,
                      const QString& secondHeader, const double* second, fw::CWnd* parent = nullptr);
    fw::BOOL OnInitDialog() override;

protected:
    void CreateControls() override;

private:
    QString m_title, m_firstHeader, m_secondHeader;
    std::uint32_t m_rows;
    const double* m_first;
    const double* m_second;
};

class CTGGenPulseSeqSetup : public fw::CDialog {
    DECLARE_DYNAMIC(CTGGenPulseSeqSetup)
public:
    enum : fw::UINT
    {
        IDD = 2349,
        IDC_SHOTS_LABEL = 622,
        IDC_SHOTS = 2186,
        IDC_SHOTS_SPIN = 621,
        IDC_WIDTH_GROUP = ctl::pulses::IDC_WIDTH_GROUP,
        IDC_WSTART_LABEL = 2514,
        IDC_WSTART = 1685,
        IDC_WSTART_SPIN = 1690,
        IDC_WSTART_UNITS = 1361,
        IDC_WEND_LABEL = 2515,
        IDC_WEND = 1365,
        IDC_WEND_SPIN = 1371,
        IDC_WEND_UNITS = 1378,
        IDC_FAST_PULSE = ctl::pulses::IDC_FAST_PULSE,
        IDC_DELAY_GROUP = ctl::pulses::IDC_DELAY_GROUP,
        IDC_DSTART = 1467,
        IDC_DSTART_SPIN = 1471,
        IDC_DSTART_UNITS = 1476,
        IDC_DEND = 1398,
        IDC_DEND_SPIN = 1405,
        IDC_DEND_UNITS = 1412,
        IDC_DELAY_FROM = ctl::pulses::IDC_DELAY_FROM,
        IDC_FIXED = 1694,
        IDC_EXPONENTIAL = 1324,
        IDC_WINC_LABEL = 1914,
        IDC_WINC = 1392,
        IDC_WINC_UNITS = 1717,
        IDC_DINC_LABEL = 1916,
        IDC_DINC = 1419,
        IDC_DINC_UNITS = 1722,
        IDC_FAST_GROUP = 1920,
        IDC_FTC_LABEL = 1918,
        IDC_FTC = 1577,
        IDC_FTC_SPIN = 1581,
        IDC_FTC_UNITS = 2185,
        IDC_FAMP_LABEL = 1928,
        IDC_FAMP = 1585,
        IDC_FAMP_SPIN = 1588,
        IDC_SLOW_GROUP = 1922,
        IDC_STC_LABEL = 1924,
        IDC_STC = 1594,
        IDC_STC_SPIN = 1601,
        IDC_STC_UNITS = 1425,
        IDC_SAMP_LABEL = 1926,
        IDC_SAMP = 1607,
        IDC_SAMP_SPIN = 1618,
        IDC_VIEW = 254,
        IDC_CHECK_LIMITS = 304,
        IDC_SAVE_TO_FILE = 333,
        IDC_SETUP_FILE = 2475,
        IDC_REPEAT_GROUP = ctl::pulses::IDC_REPEAT_GROUP,
        IDC_REPEAT_LABEL = 5815,
        IDC_REPEAT = ctl::pulses::IDC_REPEAT,
        IDC_REPEAT_SPIN = ctl::pulses::IDC_REPEAT_SPIN,
        IDC_REPEAT_UNITS = 5816,
        IDC_REPEAT_SEQ = 1709,
        IDC_REPEAT_SEQ_SPIN = 1713,
        IDC_GATES_GROUP = ctl::pulses::IDC_GATES_GROUP,
        IDC_GATES_LABEL = ctl::pulses::IDC_GATES_LABEL,
        IDC_GATES = ctl::pulses::IDC_GATES,
        IDC_GATES_SPIN = ctl::pulses::IDC_GATES_SPIN,
    };

    explicit CTGGenPulseSeqSetup(CTGGenSheet* sheet, fw::CWnd* parent = nullptr);

    fw::BOOL OnInitDialog() override;
    void OnOK() override;

    double Value(fw::UINT editId) const;
    double Minimum(fw::UINT editId) const;
    double Maximum(fw::UINT editId) const;

    // The sequence the library computes for the dialog's values, in microseconds; false
    // (and "Error Creating List" shown) when it cannot be made. Runs the list when show.
    bool ViewSequence(bool show, std::vector<double>* widths = nullptr, std::vector<double>* delays = nullptr);

protected:
    void CreateControls() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;

private:
    // One edited number: its edit, spin and units box, the dialog's copy and its limits.
    struct Field {
        fw::UINT edit = 0, spin = 0, combo = 0;
        double* value = nullptr;
        std::int16_t* units = nullptr;
        double minimum = 0, maximum = 0;
        const char* label = "";
        bool whole = false;        // an unsigned count
        bool onlyWhenChecking = false;
        bool increments = false;   // a change recomputes the fixed increments
        int spinKind = 0;          // 0 clamped to the limits, 1 at least 1, 2 at least 0
        const double* step = nullptr; // the record's spin step; null: 1
    };
    Field* FindField(fw::UINT id);
    const Field* FindField(fw::UINT id) const;
    void SetText(fw::UINT id, const QString& text);
    void ShowField(const Field& f);
    // The dialog's sequence values into a record (the gates per exposure apart).
    void CopyValuesTo(PulserInstance& record) const;
    void ComputeIncrements();
    void OnIncrementType(std::int16_t type);
    void OnUnits(Field& f);
    void ReadTimeConstantLimits();
    void OnSetupFile();

    CTGGenSheet* m_sheet = nullptr;
    PulserInstance* m_record = nullptr;
    intptr_t m_generator = 0;
    double m_shots = 0; // kept as a double for the table; always a whole number in range
    double m_widthStart = 0, m_widthEnd = 0, m_delayStart = 0, m_delayEnd = 0;
    std::int16_t m_widthStartUnits = 0, m_widthEndUnits = 0, m_delayStartUnits = 0, m_delayEndUnits = 0;
    std::int16_t m_incrementType = 1;
    double m_widthIncrement = 0, m_delayIncrement = 0;
    std::int16_t m_widthIncrementUnits = 0, m_delayIncrementUnits = 0;
    double m_fastTC = 0, m_fastAmp = 0, m_slowTC = 0, m_slowAmp = 0;
    std::int16_t m_fastTCUnits = 0, m_slowTCUnits = 0;
    double m_repeat = 0, m_repeatSeq = 0, m_gates = 0;
    std::int32_t m_checkLimits = 1, m_saveToFile = 1, m_useDefaultName = 1, m_showOverwrite = 1, m_showSaved = 1;
    QString m_fileName;
    bool m_writing = false;
    std::vector<Field> m_fields;
};

} // namespace timing
