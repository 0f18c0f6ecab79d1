// Base of the timing-generator setup sheets: the sheet's working copy of one
// pulser's settings, the limit checks with a reset prompt the gating set-ups use,
// the automation setters that store single fields, and the macro value getters the
// model sheets' macro maps name for those setters. It creates no pages and talks
// to no generator. User-interface thread only.
#pragma once

#include "hardware/PulserInstance.h"
#include "ui/CommandIds.h"
#include "ui/MacroMap.h"
#include "ui/QVPropSheet.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

namespace timing {

using ui::CQVPropSheet;

// The interactive gate width and delay command, enabled by the sheets in continuous pulsing.
inline constexpr fw::UINT kInteractiveGateCommand = cmd::TgPulse;

class CTGGenSheet : public CQVPropSheet {
    DECLARE_DYNAMIC(CTGGenSheet)
public:
    explicit CTGGenSheet(const QString& caption = QString(), fw::CWnd* parent = nullptr, fw::UINT firstPage = 0,
                         const com::InterfaceInfo* typeInfo = &ui::QVPropSheetInterface());
    ~CTGGenSheet() override;

    PulserInstance& Record() { return m_pulser; }
    const PulserInstance& Record() const { return m_pulser; }
    // True on the Vantor sheet (the gating page asks; the Vantor sheet overrides).
    virtual bool IsVantorSheet() const { return false; }
    // Compares the record with the settings last downloaded (the Vantor sheet's check).
    virtual void CheckChangedSettings() {}

    // Out of [minimum, maximum]: asks whether to reset to the limit passed; on Yes the
    // value and the text of the dialog's control take the limit. format is a printf
    // format for the value type ("%g" for doubles; integers show in decimal).
    void CheckLimit(fw::CWnd* dialog, double* value, double minimum, double maximum, const char* format,
                    const QString& label, fw::UINT controlId);
    void CheckLimit(fw::CWnd* dialog, std::uint32_t* value, std::uint32_t minimum, std::uint32_t maximum,
                    const char* format, const QString& label, fw::UINT controlId);
    void CheckLimit(fw::CWnd* dialog, std::int32_t* value, std::int32_t minimum, std::int32_t maximum,
                    const char* format, const QString& label, fw::UINT controlId);
    void CheckLimit(fw::CWnd* dialog, std::int16_t* value, std::int16_t minimum, std::int16_t maximum,
                    const char* format, const QString& label, fw::UINT controlId);
    void CheckLimit(fw::CWnd* dialog, std::uint16_t* value, std::uint16_t minimum, std::uint16_t maximum,
                    const char* format, const QString& label, fw::UINT controlId);
    // True when the user agreed to the reset.
    bool AskResetToLimit(fw::CWnd* dialog, const QString& valueText, const QString& limitText, const QString& label,
                         fw::UINT controlId, bool belowMinimum);

    // --- automation setters: each only stores its argument ("us": microseconds) ---
    void SelectPort(std::int32_t type);
    void SetPortAddress(std::int32_t address);
    void SetAuxDelayTime(double us);
    void SetBracketStartType(std::int16_t type);
    void SetAnticipator(std::int16_t on);
    void SetAnticipatorTime(double time);
    void SetBracketPulse(std::int16_t on);
    void SetGatingMode(std::int16_t mode);
    void SetPulsingMode(std::int16_t mode);
    void SetPulsesPerExposure(std::int16_t count);
    void SetBurstMode(std::int16_t on);
    void SetBurstPeriod(double period);
    void SetBurstNumPulses(std::int16_t count);
    void SetContPulseDelay(double us);
    void SetContPulseWidth(double us);
    void SetNumShots(std::int32_t shots);
    void SetSeqPulseDelayStart(double us);
    void SetSeqPulseDelayEnd(double us);
    void SetSeqPulseWidthStart(double us);
    void SetSeqPulseWidthEnd(double us);
    void SetIncrementType(std::int16_t type);
    void SetExpFastTimeConst(double us);
    void SetExpFastAmplitude(double amplitude);
    void SetExpSlowTimeConst(double us);
    void SetExpSlowAmplitude(double amplitude);
    void SetAccumRepWidthDelay(std::int32_t repeats);
    // The sequence-file options live in the main frame's active pulser record; without
    // one these do nothing.
    void SetCheckWidthDelay(std::int16_t on);
    void SetSaveSeqToFile(std::int16_t on);
    void SetUseDefaultSeqFileName(std::int16_t on);
    void SetSequenceFileName(const QString& folder, const QString& name);
    void SetDisplayOverwriteMsg(std::int16_t on);
    void SetDisplayFileSavedMsg(std::int16_t on);
    void SetTriggerMode(std::int16_t mode);
    void SetExtTrigSlope(std::int16_t slope);
    void SetExtTrigTerm(std::int16_t termination);
    void SetExtTrigCoupling(std::int16_t coupling);
    void SetPulseDelayFrom(std::int16_t from);
    void SetExtTrigThreshold(double volts);
    void SetIntTrigFrequency(double hertz);
    void SetDelTrigSyncMode(std::int16_t mode);
    void SetDelTrigToTrigVal(double us);
    void SetDelTrigToGateVal(double us);
    void SetAuxTrigSyncMode(std::int16_t mode);
    void SetAuxTrigToTrigVal(double us);
    void SetAuxTrigToGateVal(double us);

    // The macro-map entry of each setter above (method name, value type, enumeration,
    // help text and value getter), for the model sheets' maps; null for an unknown name.
    // Entries whose comment depends on the value point at the shared comment buffer.
    static const ui::MacroMapEntry* GenSheetMacroEntry(const char* methodName);
    static const ui::MacroMapEntry* GenSheetMacroEntries(int* count);
    static const char* CommentBuffer();

    // A model sheet's macro entries: for each command, one entry per setter named (the
    // base's getter and comment; typeCodes may override a value type, 0 keeps it), then
    // the command's own method with its comment. Flags 0x22; ended by the end entry.
    struct ModelCommand
    {
        fw::UINT id;
        const char* method;
        const char* comment;
    };
    static std::vector<ui::MacroMapEntry> BuildModelMacroEntries(const std::vector<const char*>& setters,
                                                                 const std::vector<std::uint32_t>& typeCodes,
                                                                 const std::vector<ModelCommand>& commands);
    // The dispatch members: the sheet's own argument-less methods, then the named setters,
    // ids by position from 1.
    static std::vector<com::MemberInfo> BuildMembers(std::initializer_list<const char*> own,
                                                     const std::vector<const char*>& setters);
    // Runs the named setter with the call's arguments; false for a name that is no setter.
    bool InvokeSetter(const char* name, com::CallArgs& args);
    // Why the named setter cannot take the call's value (outside the generator's range, as
    // the pages bound it); empty when it can.
    QString RefusedSetterValue(const char* name, com::CallArgs& args) const;
    static QString SetterWhat(const char* name);
    // A member of members: own method n (from 0) through runOwn, a setter through InvokeSetter;
    // members of the base go to the base. A refused value and an own method that fails (false)
    // fail the call with the reason, the messages the call reported or otherwise failedText.
    com::HRESULT InvokeModelMember(const com::MemberInfo& member, com::InvokeKind kind, com::CallArgs& args,
                                   const std::vector<com::MemberInfo>& members, int ownCount,
                                   const std::function<bool(int)>& runOwn, const QString& failedText);
    // A number setter given text that is no number fails with E_INVALIDARG and the reason,
    // as a value outside its range does, not with a bare type mismatch.
    com::HRESULT Invoke(com::DISPID memid, std::uint16_t flags, std::span<com::Variant> args,
                        com::Variant* result, com::ExcepInfo* excep = nullptr,
                        std::uint32_t* argErr = nullptr) override;

protected:
    // The active generator when it is of `type` (another model: "Active Pulser Not Found",
    // no generator); with no active pulser a new generator of the type with its port
    // becomes the active one. Then the record's type and instance (loaded or assigned).
    bool TakeGenerator(std::int16_t type);
    // Shots and repeats per width/delay from the current controller (1 without one, or
    // always 1 when !askController); the sequence repeats from the experiment.
    void SeedSequence(bool askController);
    // Moves the generator's port to the record's type and address when they differ;
    // "Unable To Create %s Port" and the port-failure flag when it cannot be created.
    void BringPortInLine(bool vantorPortName);
    // Shots and repeats to the controller and the experiment; command 2178 by the pulsing mode.
    void HandOnSequence();
    // The automation object's window, shown as the main window is; lets it paint.
    void CreateForAutomation();
    // The sheet's CreateObject line while a macro is recorded (its window was created).
    void DeclareWhileRecording(std::uint16_t classIndex);
    static void PumpPendingMessages();
    // The sheet's window placement and last active page under its name.
    void RestorePlacement(const char* name);
    void SavePlacement(const char* name, bool withPage);
    // The pages the sheet owns go before its base is destroyed.
    void RemoveOwnedPages(std::initializer_list<ui::CQVPropPage*> pages);

    PulserInstance m_pulser;

private:
    template <typename T>
    void CheckLimitT(fw::CWnd* dialog, T* value, T minimum, T maximum, const char* format, const QString& label,
                     fw::UINT controlId);
};

} // namespace timing
