// Recorded lines per flag family, from small fixture maps on a dialog with one control of
// each kind, and the naming of variables across recordings.
#include "tests/automation/macro/MacroFixture.h"
#include "ui/QVDialog.h"

#include "platform/framework/dialogs/Controls.h"
#include "platform/script/ActiveScript.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>
#include <QSlider>

using namespace ui;

namespace {

enum : fw::UINT {
    IDC_NAME = 1001,
    IDC_ENABLE = 1002,
    IDC_MODE = 1003,
    IDC_FILES = 1004,
    IDC_LEVEL = 1005,
    IDC_COUNT = 1006,
};

// A recordable dialog whose map each test chooses, with members for member values.
class CFixtureDialog : public CQVDialog {
public:
    // Keeps only the pointer, so the map and its table have to live as long as the dialog can
    // record. The probes pass null because they serve only to measure offsets.
    explicit CFixtureDialog(const MacroMap* map) : CQVDialog(100, nullptr), m_map(map) {}

    const MacroMap* GetMacroMap() const override { return m_map; }

    // Offset of a member from the complete object, as map entries give it.
    std::intptr_t Offset(const void* member) const
    {
        // Measured from RecorderObject() and not from this, since with several base classes the
        // two addresses can differ. All fixture dialogs have the same layout, so an offset taken
        // from a probe fits the dialog that is recorded later.
        return static_cast<const char*>(member) - static_cast<const char*>(RecorderObject());
    }

    std::int32_t count = 512;
    double width = 0.5;
    // A 32-bit integer read through an MMT_BOOL entry, which turns 1 into the word True in the
    // line.
    std::int32_t enabled = 1;
    QString label = QStringLiteral("frame");
    const MacroMap* m_map;

protected:
    void CreateControls() override
    {
        AddControl(IDC_NAME, new QLineEdit);
        AddControl(IDC_ENABLE, new QCheckBox);
        auto* combo = new QComboBox;
        AddControl(IDC_MODE, combo);
        fw::CComboBox modes(combo);
        modes.AddString(QStringLiteral("Free run"));
        modes.SetItemData(0, 0);
        modes.AddString(QStringLiteral("External"));
        // The data differs from the index on purpose: item 1 carries 6, so a line shows whether
        // the index or the data was read. As a DM_CMD value, 6 is written as DM_XDIM.
        modes.SetItemData(1, 6);
        auto* list = new QListWidget;
        // Needed for the test that selects three files at once; in single selection each choice
        // would drop the one before.
        list->setSelectionMode(QAbstractItemView::MultiSelection);
        AddControl(IDC_FILES, list);
        fw::CListBox files(list);
        for (const char* f : {"a.kxd", "b.kxd", "c.kxd", "d.kxd"})
            files.AddString(QString::fromLatin1(f));
        AddControl(IDC_LEVEL, new QSlider);
        AddControl(IDC_COUNT, new QLineEdit);
    }
};

class RecorderTest : public MacroFixture {
public:
    // Runs one command of the dialog through its routing, as a user action would.
    void Route(CFixtureDialog& dlg, fw::UINT id, fw::WORD code = fw::BN_CLICKED)
    {
        dlg.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(static_cast<fw::WORD>(id), code), 0);
    }

    // Returns a live dialog that the caller has to end by clearing its name and then destroying
    // its window. With the name still set, closing would add a Set ... = Nothing line to the
    // recording.
    CFixtureDialog* MakeDialog(const MacroMap* map, const QString& name = QStringLiteral("Dlg1"))
    {
        auto* dlg = new CFixtureDialog(map);
        EXPECT_TRUE(dlg->Create(nullptr, false));
        // Given directly and not through RecordDeclaration, so no Dim line is written and no
        // number of the Dlg series is used up.
        dlg->SetObjectName(name);
        return dlg;
    }
};

// --- method and assignment families ---

TEST_F(RecorderTest, MethodAndAssignmentShapes)
{
    // Never gets a window; it only yields member offsets for the entries below.
    CFixtureDialog probe(nullptr);
    const std::intptr_t widthAt = probe.Offset(&probe.width);
    const std::intptr_t countAt = probe.Offset(&probe.count);

    struct Case {
        const char* what;
        MacroMapEntry entry;
        QString objectName;
        QString expected;
    };
    // For a member value, source is the offset of the member, here width with 0.5. The help text
    // is appended to the line as a script comment.
    MacroMapEntry width{.firstId = 200, .valueType = MMT_F64, .argCount = 1, .source = widthAt,
                        .methodName = "SetContPulseWidth", .helpText = "Continuous Pulse Width Time (usec)",
                        .flags = MMF_BEFORE | MMF_REPLACE_SAME_HEAD};
    // The entry's own object name takes the place of the dialog's: the case passes Dlg1, yet the
    // line calls ExpVB.Start2(). MMF_CURRENT_OBJECT makes the result a Doc variable.
    MacroMapEntry start{.firstId = 200, .methodName = "Start2", .helpText = "Start Acquisition",
                        .flags = MMF_ASSIGN | MMF_OBJECT | MMF_CURRENT_OBJECT | MMF_CALL_RHS | MMF_BEFORE,
                        .objectName = "ExpVB"};
    // With two arguments, sourcePointer leads to one control id per argument, read in this order.
    // IDC_COUNT holds "12" and IDC_NAME is empty, which as an unsigned number is 0, hence
    // Method(12, 0).
    static const std::uint32_t pairIds[] = {IDC_COUNT, IDC_NAME};
    MacroMapEntry call{.firstId = 200, .valueType = MMT_EDIT_UINT, .argCount = 2, .sourcePointer = pairIds,
                       .methodName = "Method", .flags = MMF_ASSIGN | MMF_CALL_RHS | MMF_BEFORE};
    MacroMapEntry callNoArgs{.firstId = 200, .methodName = "GetCount", .flags = MMF_ASSIGN | MMF_CALL_RHS | MMF_BEFORE};
    // The index is looked up in the enumeration named by paramEnumName: 6 becomes DM_XDIM. The
    // value after it is the member count, 512.
    MacroMapEntry setParam{.firstId = 200, .valueType = MMT_I32, .argCount = 1, .source = countAt,
                           .index = 6, .flags = MMF_SETPARAM | MMF_BEFORE, .paramEnumName = "DM_CMD"};
    MacroMapEntry setParamUnknown = setParam;
    // No constant of DM_CMD has this value, so the line falls back to the bare number.
    setParamUnknown.index = 99999;
    MacroMapEntry namedSetParam = setParam;
    // With this flag the method name of the entry stands where SetParam would, and the rest of the
    // line stays the same.
    namedSetParam.flags |= MMF_NAMED_SETPARAM;
    namedSetParam.methodName = "SetWindowParam";
    MacroMapEntry property{.firstId = 200, .valueType = MMT_BOOL, .argCount = 1,
                           .source = probe.Offset(&probe.enabled), .methodName = "Visible",
                           .flags = MMF_ASSIGN | MMF_PROPERTY | MMF_BEFORE};
    // The index in brackets is the distance of the command from the start of the range: 200 - 198
    // = 2, so the line reads Cursor(2).
    MacroMapEntry indexed{.firstId = 198, .lastId = 205, .valueType = MMT_I32, .argCount = 1, .source = countAt,
                          .methodName = "Cursor", .flags = MMF_ASSIGN | MMF_PROPERTY | MMF_INDEXED | MMF_RANGE | MMF_BEFORE};
    // With no method name there is no target to assign to, so the value goes into a new variable.
    MacroMapEntry valueAssign{.firstId = 200, .valueType = MMT_I32, .argCount = 1, .source = countAt,
                              .flags = MMF_ASSIGN | MMF_BEFORE};
    // A raw entry writes the string as the whole line, with no object, method or quotes.
    MacroMapEntry raw{.firstId = 200, .valueType = MMT_PTEXT | MMT_STRING_OBJECT, .argCount = 1,
                      .source = probe.Offset(&probe.label), .flags = MMF_RAW | MMF_BEFORE};
    // Here source is the value itself, not an offset or a control id, so 7 is written as it
    // stands.
    MacroMapEntry immediate{.firstId = 200, .valueType = MMT_I32, .argCount = 1, .source = 7,
                            .methodName = "SetMode", .flags = MMF_IMMEDIATE | MMF_BEFORE};
    // Differs from start in lacking MMF_CURRENT_OBJECT and an object name: the result is a
    // numbered Obj variable, and the call goes to the object passed in, Doc1.
    MacroMapEntry newObject{.firstId = 200, .methodName = "GetWindow",
                            .flags = MMF_ASSIGN | MMF_OBJECT | MMF_CALL_RHS | MMF_BEFORE};

    // The order matters, because the numbers run on from case to case: the three value assignments
    // get Var1, Var2 and Var3. A new case that makes a variable shifts the names expected after
    // it.
    const Case cases[] = {
        {"method with a double and a help text", width, "Sheet1",
         "Sheet1.SetContPulseWidth 0.5 ' Continuous Pulse Width Time (usec)"},
        {"object assignment to the current document", start, "Dlg1",
         "Dim Doc1: Set Doc1 = ExpVB.Start2() ' Start Acquisition"},
        {"value assignment with a two-argument call", call, "Doc1", "Dim Var1: Var1 = Doc1.Method(12, 0)"},
        {"call without arguments ends in ()", callNoArgs, "Doc1", "Dim Var2: Var2 = Doc1.GetCount()"},
        {"parameter line with the constant name", setParam, "Doc1", "Doc1.SetParam DM_XDIM, 512"},
        {"parameter without a constant gives the number", setParamUnknown, "Doc1", "Doc1.SetParam 99999, 512"},
        {"named parameter method", namedSetParam, "Wnd1", "Wnd1.SetWindowParam DM_XDIM, 512"},
        {"property assignment of a boolean", property, "Dlg1", "Dlg1.Visible = True"},
        {"indexed property of a range", indexed, "Wnd1", "Wnd1.Cursor(2) = 512"},
        {"plain value assignment", valueAssign, "Dlg1", "Dim Var3: Var3 = 512"},
        {"raw line of a string member", raw, "Dlg1", "frame"},
        {"immediate value", immediate, "Dlg1", "Dlg1.SetMode 7"},
        {"new object from a call", newObject, "Doc1", "Dim Obj1: Set Obj1 = Doc1.GetWindow()"},
    };

    StartRecording();
    for (const Case& c : cases) {
        // A table has no length of its own, so it has to end with MacroMapEnd(). Table and map
        // live only for one round of the loop, and the dialog is closed within it.
        const MacroMapEntry table[] = {c.entry, MacroMapEnd()};
        const MacroMap map{table, nullptr};
        CFixtureDialog* dlg = MakeDialog(&map, c.objectName);
        dlg->SetDlgItemText(IDC_COUNT, QStringLiteral("12"));
        const int before = Recorded().size();
        // Phase 1 is the pass before routing, the one in which MMF_BEFORE entries are written. The
        // last argument forces entries that are not marked MMF_ALWAYS.
        MacroRecorder::RecordCommand(&map, *dlg, c.objectName, 200, 1, true);
        // Checked first, since if nothing was written last() would give the line of the previous
        // case and the comparison would mislead.
        ASSERT_EQ(Recorded().size(), before + 1) << c.what;
        EXPECT_EQ(Recorded().last(), c.expected) << c.what;
        dlg->SetObjectName(QString());
        dlg->DestroyWindow();
    }
}

// --- control values ---

TEST_F(RecorderTest, ControlValuesRenderByKind)
{
    struct Case {
        const char* what;
        std::uint32_t type;
        fw::UINT control;
        QString expected;
    };
    // Both number kinds read the same text "42"; as a double it is still written without a decimal
    // point. The three combo kinds read the same item and give its text, its data 6, and the
    // constant with that value.
    const Case cases[] = {
        {"edit text is quoted", MMT_EDIT_TEXT, IDC_NAME, "Dlg1.Set \"run 1\""},
        {"edit text bare with 0x2000", MMT_EDIT_TEXT | MMT_BARE, IDC_NAME, "Dlg1.Set run 1"},
        {"edit as unsigned number", MMT_EDIT_UINT, IDC_COUNT, "Dlg1.Set 42"},
        {"edit as double", MMT_EDIT_DOUBLE, IDC_COUNT, "Dlg1.Set 42"},
        {"check box unquoted", MMT_CHECK, IDC_ENABLE, "Dlg1.Set True"},
        {"combo text", MMT_COMBO_TEXT, IDC_MODE, "Dlg1.Set \"External\""},
        {"combo data", MMT_COMBO_DATA, IDC_MODE, "Dlg1.Set 6"},
        {"combo data as enumeration name", MMT_COMBO_ENUM, IDC_MODE, "Dlg1.Set DM_XDIM"},
        {"trackbar position", MMT_TRACKBAR_POS, IDC_LEVEL, "Dlg1.Set 17"},
        {"missing control leaves the argument out", MMT_EDIT_TEXT, 4711, "Dlg1.Set"},
    };
    StartRecording();
    for (const Case& c : cases) {
        // The command id 300 belongs to no control; source names the control to read. Filling the
        // controls below therefore matches no entry and writes no lines of its own. The
        // enumeration name is set in every case but matters only for MMT_COMBO_ENUM.
        const MacroMapEntry table[] = {MacroMapEntry{.firstId = 300, .valueType = c.type, .argCount = 1,
                                                     .source = static_cast<std::intptr_t>(c.control),
                                                     .enumName = "DM_CMD", .methodName = "Set",
                                                     .flags = MMF_BEFORE},
                                       MacroMapEnd()};
        const MacroMap map{table, nullptr};
        CFixtureDialog* dlg = MakeDialog(&map);
        dlg->SetDlgItemText(IDC_NAME, QStringLiteral("run 1"));
        dlg->SetDlgItemText(IDC_COUNT, QStringLiteral("42"));
        dlg->CheckDlgButton(IDC_ENABLE, 1);
        dlg->ComboBox(IDC_MODE).SetCurSel(1);
        // The range is set before the position, because a slider clamps its position to the range
        // it has at that moment.
        dlg->Slider(IDC_LEVEL).SetRange(0, 100);
        dlg->Slider(IDC_LEVEL).SetPos(17);
        MacroRecorder::RecordCommand(&map, *dlg, dlg->GetObjectName(), 300, 1, true);
        EXPECT_EQ(Recorded().last(), c.expected) << c.what;
        dlg->SetObjectName(QString());
        dlg->DestroyWindow();
    }
}

TEST_F(RecorderTest, MultipleSelectionGivesOneQuotedArgumentPerItem)
{
    // No source is given, so the value comes from the control with the command's own id. The
    // argument count stays 1 even though three selected items give three arguments.
    const MacroMapEntry table[] = {MacroMapEntry{.firstId = IDC_FILES, .valueType = MMT_LIST_TEXT, .argCount = 1,
                                                 .methodName = "Open", .flags = MMF_BEFORE},
                                   MacroMapEnd()};
    const MacroMap map{table, nullptr};
    StartRecording();
    CFixtureDialog* dlg = MakeDialog(&map);
    fw::CListBox files = dlg->ListBox(IDC_FILES);
    files.SetSel(0);
    // Item 1 is left out, so the line must skip "b.kxd" and keep the order of the list.
    files.SetSel(2);
    files.SetSel(3);
    MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), IDC_FILES, 1, true);
    EXPECT_EQ(Recorded().last(), "Dlg1.Open \"a.kxd\", \"c.kxd\", \"d.kxd\"");
    // An index of -1 addresses all items at once, which clears the whole selection.
    files.SetSel(-1, false);
    MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), IDC_FILES, 1, true);
    EXPECT_EQ(Recorded().last(), "Dlg1.Open") << "no selection leaves the argument out";
    dlg->SetObjectName(QString());
    dlg->DestroyWindow();
}

TEST_F(RecorderTest, TypedTextWithQuoteAndLineBreakReadsBackTheSame)
{
    CFixtureDialog probe(nullptr);
    const MacroMapEntry table[] = {MacroMapEntry{.firstId = IDC_NAME, .valueType = MMT_PTEXT | MMT_STRING_OBJECT,
                                                 .argCount = 1, .source = probe.Offset(&probe.label),
                                                 .methodName = "SetName", .flags = MMF_BEFORE},
                                   MacroMapEnd()};
    const MacroMap map{table, nullptr};
    StartRecording();
    CFixtureDialog* dlg = MakeDialog(&map);
    // Holds the two things that would break a script string: a quote, which has to be doubled, and
    // a line break, which a VBScript literal cannot contain and which is therefore joined in as
    // vbCrLf.
    const QString typed = QStringLiteral("say \"hi\"\r\nsecond line");
    dlg->label = typed;
    MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), IDC_NAME, 1, true);
    const QString line = Recorded().last();
    EXPECT_EQ(line, "Dlg1.SetName \"say \"\"hi\"\"\" & vbCrLf & \"second line\"");
    ASSERT_EQ(Recorded().size(), 1) << "the line stays one line of the macro";

    com::ComPtr<script::ActiveScript> engine;
    // Comparing text alone would not prove that the line is valid script, so the real engine
    // evaluates the argument and the result is compared with what was typed.
    ASSERT_EQ(script::CreateScriptEngine(script::CLSID_VBScript, engine), com::S_OK);
    com::ComPtr<script::ActiveScriptParse> parser;
    ASSERT_EQ(engine->QueryParse(parser), com::S_OK);
    // An engine has to be initialised before it is given any text to parse.
    parser->InitNew();
    com::Variant value;
    // Everything after the first space is the argument: "Dlg1.SetName" contains none, while the
    // argument itself does.
    const QString argument = line.mid(line.indexOf(QLatin1Char(' ')) + 1);
    // The expression flag makes the engine return the value of the text; without it the text would
    // be run as statements and give nothing back.
    ASSERT_EQ(parser->ParseScriptText(argument, QString(), nullptr, QString(), 0, 0, script::SCRIPTTEXT_ISEXPRESSION,
                                      &value, nullptr),
              com::S_OK);
    QString readBack;
    value.ToString(readBack);
    EXPECT_EQ(readBack, typed);
    // Shuts the engine down before its references are released; the value has already been copied
    // into readBack.
    engine->Close();
    dlg->SetObjectName(QString());
    dlg->DestroyWindow();
}

// --- table walking ---

TEST_F(RecorderTest, ReplaceSameHeadAndNoRepeat)
{
    CFixtureDialog probe(nullptr);
    // The two flags differ in what they compare. REPLACE_SAME_HEAD overwrites the last line if it
    // begins with the same object and method, whatever the value, while NO_REPEAT leaves out a
    // line that would repeat the last one.
    const MacroMapEntry table[] = {
        MacroMapEntry{.firstId = 400, .valueType = MMT_I32, .argCount = 1, .source = probe.Offset(&probe.count),
                      .methodName = "SetLevel", .flags = MMF_REPLACE_SAME_HEAD | MMF_BEFORE},
        MacroMapEntry{.firstId = 401, .methodName = "Refresh", .flags = MMF_NO_REPEAT | MMF_BEFORE},
        MacroMapEntry{.firstId = 402, .methodName = "Other", .flags = MMF_BEFORE},
        MacroMapEnd()};
    const MacroMap map{table, nullptr};
    StartRecording();
    CFixtureDialog* dlg = MakeDialog(&map);
    for (int level : {1, 12, 123}) {
        dlg->count = level;
        MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), 400, 1, true);
    }
    EXPECT_EQ(Recorded(), QStringList{"Dlg1.SetLevel 123"}) << "a dragged value leaves one line";

    // The second 401 is dropped because the line before it is the same. The last 401 is written
    // again, since Dlg1.Other now stands in between: only the line directly before counts.
    for (int id : {401, 401, 402, 401})
        MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), static_cast<std::uint32_t>(id), 1, true);
    EXPECT_EQ(Recorded(), (QStringList{"Dlg1.SetLevel 123", "Dlg1.Refresh", "Dlg1.Other", "Dlg1.Refresh"}));
    dlg->SetObjectName(QString());
    dlg->DestroyWindow();
}

TEST_F(RecorderTest, EntriesOfOneIdPhasesBaseMapsAndStoppers)
{
    const MacroMapEntry baseTable[] = {MacroMapEntry{.firstId = 500, .methodName = "FromBase", .flags = MMF_BEFORE},
                                       MacroMapEntry{.firstId = 501, .methodName = "BaseOnly", .flags = MMF_BEFORE},
                                       MacroMapEnd()};
    // Reached through the second member of the map below. An id the derived table lacks, such as
    // 501, is still found here.
    const MacroMap baseMap{baseTable, nullptr};
    const MacroMapEntry table[] = {
        MacroMapEntry{.firstId = 500, .methodName = "First", .flags = MMF_BEFORE},
        MacroMapEntry{.firstId = 500, .methodName = "Second", .flags = MMF_BEFORE},
        MacroMapEntry{.firstId = 600, .methodName = "Between", .flags = MMF_BEFORE},
        MacroMapEntry{.firstId = 500, .methodName = "FurtherDown", .flags = MMF_BEFORE},
        MacroMapEntry{.firstId = 700, .methodName = "AfterRouting"},
        MacroMapEntry{.firstId = 800, .lastId = 0xFFFF, .flags = MMF_BEFORE}, // keeps 800 out of the base
        MacroMapEntry{.firstId = 900, .methodName = "NotForced", .flags = MMF_BEFORE},
        MacroMapEntry{.firstId = 901, .methodName = "Always", .flags = MMF_BEFORE | MMF_ALWAYS},
        MacroMapEnd()};
    // Apart from the stopper, which has no method name and so nothing to write, the table differs
    // in phase and force. AfterRouting lacks MMF_BEFORE and belongs to phase 0. The stopper does
    // not cover 900 and 901 in spite of its lastId, as it has no MMF_RANGE.
    const MacroMap map{table, &baseMap};
    StartRecording();
    CFixtureDialog* dlg = MakeDialog(&map);
    auto record = [&](std::uint32_t id, int phase, bool force = true) {
        MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), id, phase, force);
    };
    record(500, 1);
    EXPECT_EQ(Recorded(), (QStringList{"Dlg1.First", "Dlg1.Second", "Dlg1.FromBase"}))
        << "two neighbours of one id both write; the one further down does not; the base follows";
    record(501, 1);
    EXPECT_EQ(Recorded().last(), "Dlg1.BaseOnly");
    record(700, 1);
    EXPECT_EQ(Recorded().last(), "Dlg1.BaseOnly") << "an after-routing entry is not written before routing";
    record(700, 0);
    EXPECT_EQ(Recorded().last(), "Dlg1.AfterRouting");
    // Taken once before both silent calls, so that a line from either of them would be noticed.
    const int count = Recorded().size();
    record(800, 1);
    record(900, 1, false);
    EXPECT_EQ(Recorded().size(), count) << "a stopper and an unforced entry write nothing";
    // Unforced like 900 just before, but MMF_ALWAYS lets this entry write all the same.
    record(901, 1, false);
    EXPECT_EQ(Recorded().last(), "Dlg1.Always");
    dlg->SetObjectName(QString());
    dlg->DestroyWindow();
}

TEST_F(RecorderTest, NothingIsWrittenWithoutRecording)
{
    const MacroMapEntry table[] = {MacroMapEntry{.firstId = 1, .methodName = "Go", .flags = MMF_BEFORE}, MacroMapEnd()};
    const MacroMap map{table, nullptr};
    CFixtureDialog* dlg = MakeDialog(&map);
    EXPECT_FALSE(RecordMacroLine(QStringLiteral("x")));
    // True although no line was written: the result does not tell whether something was recorded,
    // unlike that of RecordMacroLine just above.
    EXPECT_TRUE(MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), 1, 1, true));
    automation::CMacroDoc* doc = StartRecording();
    OnStopRecording();
    // Read after the stop, so that anything stopping itself may add to the document is already in
    // the text that is compared.
    const QString text = doc->GetText();
    EXPECT_FALSE(RecordMacroLine(QStringLiteral("x")));
    MacroRecorder::RecordCommand(&map, *dlg, QStringLiteral("Dlg1"), 1, 1, true);
    EXPECT_EQ(doc->GetText(), text);
    dlg->SetObjectName(QString());
    dlg->DestroyWindow();
}

// --- naming ---

TEST_F(RecorderTest, VariableNumbersContinueForTheLifeOfTheProgram)
{
    EXPECT_EQ(NewVarName(), "Var1");
    // The index counts back from the newest name. With only Var1 made, 0 gives Var1; once Var2
    // exists, Var1 has moved to index 1.
    EXPECT_EQ(VarNameFromIndex(0), "Var1");
    EXPECT_EQ(NewVarName(), "Var2");
    EXPECT_EQ(VarNameFromIndex(1), "Var1");

    const MacroMap map{CQVDialog::kMacroMap};
    StartRecording();
    auto* first = new CFixtureDialog(&map);
    // Needs no window, only a running recording. The dialog becomes Dlg1 although two Var names
    // have been used, because each prefix has its own counter.
    first->RecordDeclaration(nullptr);
    EXPECT_EQ(first->GetObjectName(), "Dlg1");
    OnStopRecording();
    StartRecording();
    auto* second = new CFixtureDialog(&map);
    second->RecordDeclaration(nullptr);
    EXPECT_EQ(second->GetObjectName(), "Dlg2") << "numbers go on in a new recording";
    EXPECT_EQ(GetLastObjectVarName(), "Dlg2");
    // Without a class name the prefix is the general Obj; a class name ending in Doc gives Doc.
    // Both start at 1, untouched by the Dlg names.
    EXPECT_EQ(MakeObjectVarNameForClass(nullptr), "Obj1");
    EXPECT_EQ(MakeObjectVarNameForClass("CPellamDoc"), "Doc1");
    // These dialogs never had a window to destroy, so they are deleted directly.
    delete first;
    delete second;
}

// --- the dialog's own routing ---

TEST_F(RecorderTest, ModelessDialogClosedWithOkWritesItsLinesThenNothing)
{
    // Neither entry has MMF_BEFORE, so both are written after routing. The OK line must therefore
    // still find the dialog's name, and the closing line has to come after it.
    const MacroMapEntry table[] = {
        MacroMapEntry{.firstId = IDC_NAME, .valueType = MMT_EDIT_TEXT, .argCount = 1, .methodName = "SetName",
                      .flags = MMF_REPLACE_SAME_HEAD},
        MacroMapEntry{.firstId = fw::IDOK, .methodName = "OK"},
        MacroMapEnd()};
    const MacroMap map{table, nullptr};
    StartRecording();
    auto* dlg = new CFixtureDialog(&map);
    ASSERT_TRUE(dlg->Create(nullptr, false));
    dlg->RecordDeclaration(nullptr);
    EXPECT_EQ(Recorded(), QStringList{"Dim Dlg1: Set Dlg1 = CreateObject(\"\")"});
    // No command is sent for the edit control: changing its text is enough to write the SetName
    // line.
    dlg->SetDlgItemText(IDC_NAME, QStringLiteral("dark"));
    // OK writes two lines within this one call, Dlg1.OK and then the release of the variable. The
    // dialog closes here, so the pointer is not used again.
    Route(*dlg, fw::IDOK);
    EXPECT_EQ(Recorded(), (QStringList{"Dim Dlg1: Set Dlg1 = CreateObject(\"\")", "Dlg1.SetName \"dark\"",
                                       "Dlg1.OK", "Set Dlg1 = Nothing"}));
    // Lets the work queued by the close run. The count must stay at 4, so the release line is not
    // written a second time when the object goes.
    Pump();
    EXPECT_EQ(Recorded().size(), 4);
}

TEST_F(RecorderTest, ControlsSetDuringInitialisationWriteNothing)
{
    const MacroMapEntry table[] = {MacroMapEntry{.firstId = IDC_NAME, .valueType = MMT_EDIT_TEXT, .argCount = 1,
                                                 .methodName = "SetName", .flags = MMF_REPLACE_SAME_HEAD},
                                   MacroMapEnd()};
    const MacroMap map{table, nullptr};
    StartRecording();

    class CInitDialog : public CFixtureDialog {
    public:
        using CFixtureDialog::CFixtureDialog;
        fw::BOOL OnInitDialog() override
        {
            // The same kind of call as the "typed" one below. Only its timing differs: it comes
            // before the base class has finished initialising, and has to stay silent.
            SetDlgItemText(IDC_NAME, QStringLiteral("set by the program"));
            return CFixtureDialog::OnInitDialog();
        }
    };
    auto* dlg = new CInitDialog(&map);
    // Named before Create, unlike in MakeDialog, so that a line written during initialisation
    // would have an object name and show up in the check.
    dlg->SetObjectName(QStringLiteral("Dlg7"));
    ASSERT_TRUE(dlg->Create(nullptr, false));
    EXPECT_TRUE(Recorded().isEmpty());
    dlg->SetDlgItemText(IDC_NAME, QStringLiteral("typed"));
    EXPECT_EQ(Recorded(), QStringList{"Dlg7.SetName \"typed\""});
    dlg->SetObjectName(QString());
    dlg->DestroyWindow();
}

} // namespace
