// The operation pages of the image-processing sheet: binning and skipping, cross sections,
// histogram, clip and threshold, and the kernel pages (edge enhancement, sharpening,
// smoothing, morphological). Each keeps its settings in the profile (clip and threshold in
// the registry), copies them into the processing object before a run and records them as
// SetParam lines of that object. Small classes over one base, kept together.
// User-interface thread.
#pragma once

#include "processing/improc/ppImProcBase.h"
#include "ui/ControlIds.h"

#include <cstdint>
#include <span>

class CppImProcBinning : public CppImProcBase
{
    DECLARE_DYNAMIC(CppImProcBinning)
public:
    enum : fw::UINT
    {
        IDD = 2157,
        IDC_BINX = 458,
        IDC_BINY = 473,
        IDC_SKIPX = 479,
        IDC_SKIPY = 484,
        IDC_AVERAGE = 323,
        // Relative steppers beside the four edits, in the same order.
        IDC_BINX_SPIN = 757,
        IDC_BINY_SPIN = 766,
        IDC_SKIPX_SPIN = 768,
        IDC_SKIPY_SPIN = 770,
    };
    CppImProcBinning();
    bool ConfigureObject(com::Dispatch* object) override;
    void ReadSettings() override;
    void WriteSettings() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    int32_t binX = 1, binY = 1, skipX = 0, skipY = 0, average = 0;

protected:
    void CreateControls() override;

private:
    void ReadEdits();
    void Show();
};

class CppImProcCross : public CppImProcBase
{
    DECLARE_DYNAMIC(CppImProcCross)
public:
    enum : fw::UINT
    {
        IDD = 2156,
        IDC_AVERAGE = 1877,
        IDC_SUM = 1876,
        IDC_X = 1881,
        IDC_Y = 1882,
        IDC_Z = 1883,
    };
    CppImProcCross();
    bool ConfigureObject(com::Dispatch* object) override;
    void ReadSettings() override;
    void WriteSettings() override;
    fw::BOOL OnInitDialog() override;
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    int32_t mathType = 0, direction = 0;

protected:
    void CreateControls() override;

private:
    void Show();
};

class CppImProcHist : public CppImProcBase
{
    DECLARE_DYNAMIC(CppImProcHist)
public:
    enum : fw::UINT
    {
        IDD = 2155,
        IDC_NORMAL = 124,
        IDC_CUMULATIVE = 125,
        IDC_LOW = 457,
        IDC_HIGH = 483,
        IDC_GROUP = 472,
        // Relative steppers beside the three edits, in the same order.
        IDC_LOW_SPIN = 1873,
        IDC_HIGH_SPIN = 1875,
        IDC_GROUP_SPIN = 1879,
    };
    CppImProcHist();
    bool ConfigureObject(com::Dispatch* object) override;
    void ReadSettings() override;
    void WriteSettings() override;
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnWndMsg(fw::UINT message, fw::WPARAM wParam, fw::LPARAM lParam, fw::LRESULT* pResult) override;
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }
    // The checks before a run: swapped bounds, group limits, at most 65535 points.
    bool CheckBeforeRun();

    int32_t type = 0, low = 0, high = 0, group = 1;

protected:
    void CreateControls() override;

private:
    void Show();
};

class CppImProcThresh : public CppImProcBase
{
    DECLARE_DYNAMIC(CppImProcThresh)
public:
    enum : fw::UINT
    {
        IDD = 2047,
        IDC_THRESHOLD = 119,
        IDC_CLIP_LOW = 120,
        IDC_CLIP_HIGH = 121,
        IDC_CLIP_BOTH = 122,
        IDC_THRESHOLD_VALUE = 456,
        IDC_LOW_VALUE = 471,
        IDC_HIGH_VALUE = 478,
    };
    CppImProcThresh();
    bool ConfigureObject(com::Dispatch* object) override;
    void ReadSettings() override;
    void WriteSettings() override;
    fw::BOOL OnInitDialog() override;
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    int32_t flags = 4;
    double threshold = 0.0, lowClip = 0.0, highClip = 0.0;

protected:
    void CreateControls() override;

private:
    void OnFlags(int32_t value);
    void ReadValues();
    void Show();
};

// A kernel page whose radio buttons choose a predefined kernel or the user's (choice 0).
class CppImProcKernelChoice : public CppImProcKernelBase
{
    DECLARE_DYNAMIC(CppImProcKernelChoice)
public:
    struct Choice
    {
        const char* text;
        Kernel kernel;
    };
    CppImProcKernelChoice(fw::UINT templateId, const QString& caption, int32_t processType,
                          fw::UINT commandId, const char* placementKey, fw::UINT firstButton,
                          std::span<const Choice> choices, const char* profileKey, int32_t defaultChoice,
                          int32_t fallback);
    void ReadSettings() override;
    void WriteSettings() override;
    fw::BOOL OnInitDialog() override;
    void Choose(int32_t choice);
    int32_t CurrentChoice() const { return m_choice; }

protected:
    void CreateControls() override;
    virtual void OnChoice(int32_t) {}
    QWidget* MakeChoiceBox(const QString& title);

    fw::UINT m_firstButton;
    std::span<const Choice> m_choices;
    int m_count; // of the choices
    const char* m_profileKey;
    int32_t m_defaultChoice, m_fallback;
    int32_t m_choice = 0;
};

class CppImProcEE : public CppImProcKernelChoice
{
    DECLARE_DYNAMIC(CppImProcEE)
public:
    enum : fw::UINT
    {
        IDD = 2039,
        IDC_USER = 106,
        IDC_SOBEL = 110,
    };
    CppImProcEE();

protected:
    void OnChoice(int32_t choice) override;
};

class CppImProcSharp : public CppImProcKernelChoice
{
    DECLARE_DYNAMIC(CppImProcSharp)
public:
    enum : fw::UINT
    {
        IDD = 2043,
        IDC_USER = 111,
    };
    CppImProcSharp();
};

class CppImProcSmooth : public CppImProcKernelChoice
{
    DECLARE_DYNAMIC(CppImProcSmooth)
public:
    enum : fw::UINT
    {
        IDD = 2041,
        IDC_USER = 115,
    };
    CppImProcSmooth();
};

class CppImProcMorph : public CppImProcKernelChoice
{
    DECLARE_DYNAMIC(CppImProcMorph)
public:
    enum : fw::UINT
    {
        IDD = 2045,
        IDC_USER = 100,
        IDC_VERT = 103,
        IDC_ERODE = 135,
        IDC_DILATE = 136,
        IDC_OPEN = 137,
        IDC_CLOSE = ctl::IDC_CLOSE,
        IDC_ITERATIONS = 171,
    };
    CppImProcMorph();
    bool ConfigureObject(com::Dispatch* object) override;
    void ReadSettings() override;
    void WriteSettings() override;
    fw::BOOL OnInitDialog() override;
    void SetOperation(int32_t operation);
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    int32_t operation = 0, iterations = 1;

protected:
    void CreateControls() override;

private:
    void ReadIterations();
};

// The look-up-table page (Look Up Table sheet, photon estimation): builds "LUT.bin" from a text
// table and runs "Pellam32.ProcLUT" with it. The page hands its object the table; a recorded
// script names the binary mode, in which a "Pellam32.ProcLUT" given no table reads "LUT.bin".
class CppLookUpTable : public CppImProcBase
{
    DECLARE_DYNAMIC(CppLookUpTable)
public:
    enum : fw::UINT
    {
        IDD = 2556,
        IDC_NAME = 2564,
        IDC_PATH = 2562,
        IDC_BROWSE = 2557,
        IDC_CREATE = 2563,
    };
    CppLookUpTable();
    bool ConfigureObject(com::Dispatch* object) override;
    fw::BOOL OnInitDialog() override;
    // "Create Binary LUT": the table built from the text file and written as "LUT.bin";
    // false (and the button disabled) on any failure.
    bool CreateBinaryTable();
    // The text file the table is built from (the "..." button's choice).
    void SetTextFile(const QString& path);
    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    void CreateControls() override;

private:
    QString m_textFile;
};

// The filter-matrix page (Custom Filter sheet, photon estimation): the five custom kernels of
// sides 3 to 11 in a grid, their sum shown as the user types; kept in their CustFilt.dat slot
// when the sheet closes; the run uses the kernel of the chosen side.
class CppPEFilterMatrix : public CppImProcKernelBase
{
    DECLARE_DYNAMIC(CppPEFilterMatrix)
public:
    enum : fw::UINT
    {
        IDD = 2479,
        IDC_GRID = 2533,
        IDC_SIZE = 2534,
        IDC_SUM = 2535,
        IDC_DEFAULTS = 2519,
        IDC_ROW = 5601,
        IDC_COLUMN = 5600,
        IDC_VALUE = 5599,
    };
    static constexpr int kSides[] = {3, 5, 7, 9, 11};

    CppPEFilterMatrix();
    fw::BOOL OnInitDialog() override;
    fw::BOOL OnKillActive() override;
    // In the photon-estimation sheet: the side into the registry and the experiment settings,
    // and the five kernels into CustFilt.dat, so the next run filters with them.
    fw::BOOL OnApply() override;
    void ReadSettings() override;
    void StoreKernel() override;
    int32_t KernelSide() const override { return m_side; }
    std::vector<double> KernelValues() const override;

    void SetSide(int32_t side);
    // After "Will erase Data for ALL Filter Sizes; Continue?": every kernel the n x n mean.
    void LoadDefaults();
    // The grid's cells into the current kernel; the sum shown.
    void ReadGrid();
    double* Kernel(int32_t side);

protected:
    void CreateControls() override;

private:
    void FillGrid();
    void ShowSum();
    void OnCell(int row, int column);

    int32_t m_side = 5;
    std::vector<double> m_block; // the 2280-byte slot: kernels 3, 5, 7, 9, 11
    bool m_filling = false;
};

// The operation page of a sheet command of the processing registry (ui/ProcessOperations.h);
// null for any other command.
CppImProcBase* MakeImProcPage(fw::UINT command);
