// The bases of the image-processing sheet's operation pages: CppImProcBase knows the page's
// operation (process type, menu command, placement key), creates, configures and runs its
// processing object by ProgID, and declares that object in a recorded macro;
// CppImProcKernelBase adds the 3 x 3 kernel (predefined or the user's, kept in its slot of
// the custom-kernel file). User-interface thread.
#pragma once

#include "ui/QVPropPage.h"

#include <array>
#include <cstdint>
#include <iterator>
#include <vector>

class CpsImProc;
namespace com {
class Dispatch;
}

class CppImProcBase : public ui::CQVPropPage
{
    DECLARE_DYNAMIC(CppImProcBase)
public:
    CppImProcBase(fw::UINT templateId, const QString& caption, int32_t processType, fw::UINT commandId,
                  const char* placementKey);
    ~CppImProcBase() override;

    int32_t ProcessType() const { return m_processType; }
    fw::UINT CommandId() const { return m_commandId; }
    QString PlacementKey() const { return QString::fromLatin1(m_placementKey); }
    CpsImProc* Sheet() const;

    // The processing object of the process type, configured by the page and run; the
    // HRESULT of the creation or of Run. Nothing runs when the page refuses its settings.
    com::HRESULT CreateAndRun(com::Dispatch* input, const QString& output, int32_t dataType, int32_t& result,
                              com::ComPtr<com::Dispatch>& document);
    // Sets the page's parameters on the object; FALSE stops the run. The base sets the
    // display-result flag.
    virtual bool ConfigureObject(com::Dispatch* object);
    // The ProgID of the object the page stands for in a script.
    virtual QString ProgId() const;
    // The page's settings in the profile ("Image Processing").
    virtual void ReadSettings() {}
    virtual void WriteSettings() {}
    // Close of the sheet: kernel pages store their custom kernel.
    virtual void StoreKernel() {}

    // The page's lines of an Apply: declaration, then its macro map.
    void RecordApply();

    bool NeedsDeclaration() const override { return true; }
    void RecordDeclaration(const com::Guid* clsid) override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

    fw::BOOL OnInitDialog() override;

    static constexpr fw::UINT kApply = 12321;

protected:
    void OnDestroy() override;
    // One SetParam with a long or a double; false when the object refused it.
    static bool SetParam(com::Dispatch* object, int32_t id, double value, bool asDouble = false);

    int32_t m_processType;
    fw::UINT m_commandId;
    const char* m_placementKey;

private:
    QString m_declaredProgId;
    bool m_settingsRead = false;
};

class CppImProcKernelBase : public CppImProcBase
{
    DECLARE_DYNAMIC(CppImProcKernelBase)
public:
    enum : fw::UINT
    {
        IDC_K00 = 141,
        IDC_K01 = 145,
        IDC_K02 = 149,
        IDC_K10 = 150,
        IDC_K11 = 152,
        IDC_K12 = 154,
        IDC_K20 = 156,
        IDC_K21 = 157,
        IDC_K22 = 159,
    };
    // A 3 x 3 kernel, row by row: an edit a cell.
    static constexpr fw::UINT kKernelEdits[] = {IDC_K00, IDC_K01, IDC_K02, IDC_K10, IDC_K11,
                                                IDC_K12, IDC_K20, IDC_K21, IDC_K22};
    using Kernel = std::array<double, std::size(kKernelEdits)>;

    CppImProcKernelBase(fw::UINT templateId, const QString& caption, int32_t processType, fw::UINT commandId,
                        const char* placementKey);

    // Mode 1 shows the given predefined kernel read-only; any other mode the user's kernel,
    // editable. The edits are read first.
    void ShowKernel(int mode, const double* values = nullptr);
    void ReadKernel();
    const Kernel& CurrentKernel() const { return m_custom ? m_customKernel : m_standardKernel; }
    const Kernel& CustomKernel() const { return m_customKernel; }
    bool IsCustom() const { return m_custom; }

    // The kernel a run and a recorded script use: its side and its values, row after row.
    virtual int32_t KernelSide() const { return 3; }
    virtual std::vector<double> KernelValues() const;

    bool ConfigureObject(com::Dispatch* object) override;
    void StoreKernel() override;
    fw::BOOL OnKillActive() override;

    static const ui::MacroMap kMacroMap;
    const ui::MacroMap* GetMacroMap() const override { return &kMacroMap; }

protected:
    // The nine kernel edits in a 3 x 3 grid.
    QWidget* MakeKernelGrid();

private:
    void LoadCustomKernel();

    bool m_custom = false;
    Kernel m_standardKernel{};
    Kernel m_customKernel{};
};
