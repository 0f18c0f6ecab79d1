// The hardware set-up sheet in the program with the simulated camera: Setup >
// Hardware opens it on the current controller, OK and Cancel keep or restore
// what the pages and scripts changed, type changes keep or replace the
// interface, the recorded lines replay to the same controller, and a script's
// "Pellam32.HWSetupUI" changes reach the stored set-up only at exit.
#include "tests/hardware/setup/HwSetupFixture.h"

namespace {

// The sheet is modal, so the test can't inspect it after the key press that opens it. A one-shot
// timer is set before the keys go out, and its callback runs while the sheet is open, notes what
// it sees and presses Cancel. The checks on the notes follow once the menu key has returned.
TEST_F(HwSetupSheet, AltSHOpensTheSheetOnTheCurrentControllerAndHoldsItsCommandsUntilItCloses)
{
    QWidget* main = ActiveMainWindow();
    QString caption;
    std::map<unsigned, bool> whileOpen;
    QTimer::singleShot(100, [&] {
        QWidget* sheet = QApplication::activeModalWidget();
        if (!sheet)
            return;
        caption = sheet->windowTitle();
        for (unsigned id : hwsetup::kHeldCommands)
            whileOpen[id] = IsCommandEnabled(id);
        // The button is found by its text with the mnemonic ampersand removed, so "&Cancel"
        // matches too. Closing the sheet here lets the modal loop end and the test go on.
        for (auto* button : sheet->findChildren<QPushButton*>())
            if (button->text().remove(QLatin1Char('&')) == QStringLiteral("Cancel"))
                button->click();
    });
    QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
    Pump(20);
    // The menu must be up before H is sent, because H goes to the popup itself and not to the main
    // window.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr) << "Alt+S opened no menu";
    EXPECT_EQ(menu->title(), QStringLiteral("&Setup"));
    QTest::keyClick(menu, Qt::Key_H);
    Pump(50);
    EXPECT_EQ(caption, QStringLiteral("Hardware Setup: KX430"));
    // Four entries prove two things: the callback found an open sheet, and kHeldCommands holds
    // four different ids. Without this check an empty map would let the loop below pass with
    // nothing tested.
    ASSERT_EQ(whileOpen.size(), 4u);
    for (auto [id, enabled] : whileOpen)
        EXPECT_FALSE(enabled) << id;
    EXPECT_TRUE(IsCommandEnabled(32841));
    EXPECT_TRUE(IsCommandEnabled(32777));
}

// One sheet object is taken through the whole table, so each change of type starts from the row
// before it. This tests the rebuilding of caption, word and pages as well as their values for a
// single type.
TEST_F(HwSetupSheet, EachControllerTypeGivesItsCaptionAndDetectorWord)
{
    // The pages column holds the tab titles joined with commas, in tab order. KX410 has no
    // "Cleans/Skips" tab, and the two video intensified types have neither that nor "Interface",
    // and an empty detector word.
    const struct {
        int type;
        const char* caption;
        const char* word;
        const char* pages;
    } rows[] = {{2, "Hardware Setup: KX420", "Detector", "Controller,Display,Interface,Cleans/Skips"},
                {4, "Hardware Setup: Ivora Box (Video Intensified)", "", "Controller,Display"},
                {5, "Hardware Setup: Brisa", "CCD", "Controller,Display,Interface,Cleans/Skips"},
                {8, "Hardware Setup: KX410", "Detector", "Controller,Display,Interface"},
                {10, "Hardware Setup: KX430", "Camera", "Controller,Display,Interface,Cleans/Skips"},
                {11, "Hardware Setup: Ivora (Video Intensified)", "", "Controller,Display"},
                {16, "Hardware Setup: Lumivex", "Detector", "Controller,Display,Interface,Cleans/Skips"},
                {14, "Hardware Setup: RKT-700", "Camera", "Controller,Display,Interface,Cleans/Skips"}};
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.type);
        // SetControllerType answers false for the type already set, so a row that matches the
        // sheet's present type must skip the call or the assertion would fail.
        if (r.type != sheet.ControllerType())
            ASSERT_TRUE(sheet.SetControllerType(r.type));
        EXPECT_EQ(sheet.Caption(), QString::fromLatin1(r.caption));
        EXPECT_EQ(sheet.DetectorWord(), QString::fromLatin1(r.word));
        EXPECT_EQ(sheet.PageTitles().join(QLatin1Char(',')), QString::fromLatin1(r.pages));
        // The controller is asked for afresh in each row, since a change of type replaces it and a
        // pointer kept from an earlier row would be stale.
        ASSERT_NE(sheet.Controller(), nullptr);
        EXPECT_EQ(sheet.Controller()->GetControllerType(sheet.Controller()), r.type);
    }
    EXPECT_FALSE(sheet.SetControllerType(0));
    EXPECT_FALSE(sheet.SetControllerType(sheet.ControllerType())) << "the same type rebuilds nothing";
}

// The title depends on which parameters the controller offers. One offered parameter of a kind is
// enough for that kind: strips per clean alone counts as cleans, and the number of minimum blocks
// alone counts as skips.
TEST_F(HwSetupSheet, CleansAndSkipsTabIsTitledByWhatTheControllerOffers)
{
    // The table is zeroed and gets just this one function, so CleansSkipsTitle may call nothing
    // but GetParamInfo on it; any other entry would be a null pointer.
    ControllerFunctionTable fake{};
    fake.GetParamInfo = FakeInfo;
    g_offered = {EXP_MIN_BLOCK, EXP_NUM_MIN_BLOCK};
    EXPECT_EQ(CpsHwSetup::CleansSkipsTitle(&fake), QStringLiteral("Skips"));
    g_offered = {EXP_NUMBER_OF_CLEANS};
    EXPECT_EQ(CpsHwSetup::CleansSkipsTitle(&fake), QStringLiteral("Cleans"));
    g_offered = {};
    EXPECT_EQ(CpsHwSetup::CleansSkipsTitle(&fake), QStringLiteral("Cleans")) << "tested second, so it wins";
    g_offered = {EXP_NUM_OF_STRIPS_PER_CLN, EXP_NUM_MIN_BLOCK};
    EXPECT_EQ(CpsHwSetup::CleansSkipsTitle(&fake), QStringLiteral("Cleans/Skips"));
}

TEST_F(HwSetupSheet, ADeadControllerIsReportedAndDisablesAcquisitionYetOkCloses)
{
    ControllerFunctionTable* c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    ASSERT_NE(SetFault(), nullptr);
    // The commands are switched on first, so that finding Acquire off at the end is the work of
    // the sheet's OK and not a state left from before.
    SetAcquisitionCommands(TRUE);
    const std::size_t shown = boxes.Log().size();
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        // The fault is set from inside DoModal, after the sheet was built on a controller that
        // still answered. The controller is thus dead at the moment OK is pressed, and DoModal
        // must still return IDOK.
        QTimer::singleShot(0, [&] {
            SetFault()(c, OSTREL_FAULT_DEAD, 1);
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDOK, 0), 0);
        });
        EXPECT_EQ(sheet.DoModal(), fw::IDOK);
    }
    // The fault is lifted before the checks, so a failing check can't leave the simulated
    // controller dead for the tear-down.
    SetFault()(c, OSTREL_FAULT_DEAD, 0);
    bool told = false;
    // The search covers the boxes added since the sheet opened, not just the last one, as the
    // message may be followed by others.
    for (std::size_t i = shown; i < boxes.Log().size(); ++i)
        told = told || boxes.Log()[i].text.contains(QStringLiteral("Controller Is Not Responding!"));
    EXPECT_TRUE(told);
    EXPECT_FALSE(IsCommandEnabled(32785)) << "Acquire stays off";
}

// The test changes type twice. The first change, 2 to 8, finds interrupt 5 and address 280 H on
// the new type's lists and carries them over silently. The second, 8 to 2, starts from interrupt
// 4, which is on no list, so it becomes 10 and a box says so.
TEST_F(HwSetupSheet, TypeChangeKeepsOfferedInterfaceValuesAndReplacesOthersWithTheDefault)
{
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    ASSERT_TRUE(sheet.SetControllerType(2));
    ControllerFunctionTable* c = sheet.Controller();
    c->SetInterfaceCard(c, 2, 1);
    c->SetInterrupt(c, 5);
    c->SetInterruptChannel(c, 5);
    c->SetIoAddress(c, 0x280);
    const std::size_t shown = boxes.Log().size();
    ASSERT_TRUE(sheet.SetControllerType(8)); // offers the same interrupts and addresses
    // The change of type has replaced the controller, so c must be read again before its values
    // are compared.
    c = sheet.Controller();
    EXPECT_EQ(c->GetInterfaceCard(c), 2);
    EXPECT_EQ(c->GetInterruptChannel(c), 5);
    EXPECT_EQ(c->GetIoAddress(c), 0x280);
    EXPECT_EQ(boxes.Log().size(), shown) << "nothing to report";

    c->SetInterrupt(c, 4); // no value of the interrupt list
    c->SetInterruptChannel(c, 4);
    ASSERT_TRUE(sheet.SetControllerType(2));
    c = sheet.Controller();
    EXPECT_EQ(c->GetInterruptChannel(c), 10) << "the default";
    // The count must have grown past the earlier mark; otherwise back() could be a box from before
    // this change, or there might be no box at all.
    ASSERT_GT(boxes.Log().size(), shown);
    EXPECT_EQ(boxes.Log().back().text, QStringLiteral("Invalid Interrupt Setup.  Using Default: IRQ 10"));
}

// A type the library refuses to create is asked before the controller goes: the call answers
// False and the sheet keeps its controller, which every setter and getter still reaches.
TEST_F(HwSetupSheet, ARefusedTypeLeavesTheSheetWithItsControllerAsItWas)
{
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    ControllerFunctionTable* c = sheet.Controller();
    ASSERT_NE(c, nullptr);
    // The fault makes the library refuse type 5, which the sheet otherwise accepts.
    SetFault()(c, OSTREL_FAULT_REFUSE_TYPE, 5);
    EXPECT_FALSE(sheet.SetControllerType(5));
    EXPECT_EQ(sheet.Controller(), c);
    EXPECT_EQ(GetCurrentController(), c);
    EXPECT_EQ(sheet.ControllerType(), 10);
    // A value is written and read back through the sheet after the refusal, to show that its
    // actions still reach the kept controller. Action 25 is the number of cleans.
    sheet.InvokeAction(25, 7);
    int32_t v = 0;
    EXPECT_TRUE(sheet.ActionValue(25, v));
    EXPECT_EQ(v, 7);
    sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
}

// An action goes to the controller whose number the sheet has selected: 7 lands on controller 1,
// and after the switch 9 lands on controller 2. The one button at the end then has to settle both
// controllers, not just the one shown last.
TEST_F(HwSetupSheet, CancelAfterANumberSwitchRestoresBothControllersAndOkKeepsThem)
{
    ControllerFunctionTable* first = GetCurrentController();
    ControllerFunctionTable* second = SecondController();
    ASSERT_NE(second, nullptr);
    const int32_t cleans1 = first->GetNumberOfCleans(first), cleans2 = second->GetNumberOfCleans(second);
    // Cancel is tried in round 0 and OK in round 1. The order matters: after an OK the controllers
    // would hold 7 and 9, and a later Cancel would restore those and not cleans1 and cleans2.
    for (int round = 0; round < 2; ++round) {
        const bool ok = round == 1;
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        QTimer::singleShot(0, [&] {
            sheet.InvokeAction(25, 7);
            sheet.SetControllerNumber(2);
            sheet.InvokeAction(25, 9);
            sheet.SetControllerNumber(11); // outside the table: nothing changes
            EXPECT_EQ(sheet.ControllerNumber(), 2);
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(ok ? fw::IDOK : fw::IDCANCEL, 0), 0);
        });
        sheet.DoModal();
        EXPECT_EQ(first->GetNumberOfCleans(first), ok ? 7 : cleans1) << round;
        EXPECT_EQ(second->GetNumberOfCleans(second), ok ? 9 : cleans2) << round;
        // The sheet was moved to controller 2, so the current number is set back to 1 for the next
        // round, whose sheet opens on the current controller.
        SetCurrentController(1);
    }
}

// Escape is the Cancel button: the edit is gone when the sheet opens again.
TEST_F(HwSetupSheet, EscapeDiscardsTheEditsAsCancelDoes)
{
    ControllerFunctionTable* first = GetCurrentController();
    const int32_t cleans = first->GetNumberOfCleans(first);
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    bool escaped = false;
    QTimer::singleShot(0, [&] {
        // The edit is made relative to the present value, so it differs from it whatever the
        // set-up holds, and a missing restore can't go unnoticed.
        sheet.InvokeAction(25, cleans + 4);
        QWidget* w = sheet.GetSafeHwnd();
        // The key is sent where a real key press would arrive, to the control with the focus, and
        // to the sheet itself if none has it. This also tests that the focused control lets Escape
        // through to the sheet.
        QWidget* target = w->focusWidget() ? w->focusWidget() : w;
        QTest::keyClick(target, Qt::Key_Escape);
        escaped = true;
    });
    EXPECT_EQ(sheet.DoModal(), fw::IDCANCEL);
    EXPECT_TRUE(escaped);
    EXPECT_EQ(first->GetNumberOfCleans(first), cleans);
}

TEST_F(HwSetupSheet, PostCompensationSendsOnlyBitsOneToFourOfTheClampedNumber)
{
    // The sheet is made with new and is not deleted here. The Cancel message at the end closes it,
    // and the pointer is not used after that.
    CpsHwSetup* sheet = new CpsHwSetup(); // modeless, as scripts make it
    ControllerFunctionTable* c = sheet->Controller();
    ASSERT_NE(c, nullptr);
    CppHWSetControllerGeneric* page = sheet->ControllerPage();
    ASSERT_TRUE(page->IsWindow());
    // Bits one to four are the mask 30, so 31 gives 30 and 7 gives 6. For 100 the clamping must
    // come first: 100 masked directly would give 4, not 30. The empty text sends nothing, so the 6
    // of the row before stays; the order of the rows therefore counts.
    for (auto [typed, sent] : {std::pair<const char*, int32_t>{"31", 30}, {"100", 30}, {"7", 6}, {"", 6}}) {
        page->SetDlgItemText(385, QString::fromLatin1(typed));
        // The start value -1 can't result from the mask, so a read that fills in nothing shows up
        // as a failure.
        int32_t v = -1;
        c->GetParam(c, EXP_CUSTOM_SHUTTER, &v);
        EXPECT_EQ(v, sent) << typed;
    }
    page->SetDlgItemText(385, QStringLiteral("31"));
    // Leaving the field is a second path to the controller besides typing: it rounds the number to
    // the field's increment, and the result must agree with what typing sent.
    page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(385, fw::EN_KILLFOCUS), 0);
    int32_t v = -1;
    c->GetParam(c, EXP_CUSTOM_SHUTTER, &v);
    EXPECT_EQ(v, 30) << "31 rounded down to the increment 2";
    sheet->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    Pump(20);
}

TEST_F(HwSetupSheet, OkRecordsEveryOfferedSettingThenDownloadAndTheLinesReplay)
{
    // One card: no line 0, no custom chip or timing rows, "Download" after OK.
    const QStringList one = RecordOk();
    EXPECT_EQ(Text(one), Text(Fixture("ok_one_card.vbs")));

    // Two cards: the controller number comes first.
    TwoCardMachine();
    // The call is made for its effect: the second controller has to exist for the recording to
    // begin with a controller number.
    SecondController();
    const QStringList two = RecordOk([](CpsHwSetup& s) { s.SetDisplay(5); });
    EXPECT_EQ(Text(two), Text(Fixture("ok_two_cards.vbs")));

    // The recorded values, then the controller set differently, then the macro run.
    std::vector<int32_t> recorded;
    {
        // The values are noted before four of them are changed. The block ends this sheet before
        // the macro runs, so the script's sheet doesn't work beside it.
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        recorded = Values(sheet);
        sheet.InvokeAction(25, 40); // cleans
        sheet.InvokeAction(10, 1);  // MPP
        sheet.InvokeAction(22, 2);  // display
        sheet.InvokeAction(5, 3);   // shutter type
        // If the four changes made no difference, the replay below would pass without restoring
        // anything.
        EXPECT_NE(Values(sheet), recorded);
        sheet.Download();
    }
    QString script = two.join(QStringLiteral("\r\n"));
    ASSERT_EQ(lumetra::test::RunVbScript(script), com::S_OK) << script.toStdString();
    // A fresh sheet takes its values from the controller, so the comparison shows what the macro
    // really left there.
    CpsHwSetup after(QStringLiteral("Hardware Setup"), MainFrame, 0);
    EXPECT_EQ(Values(after), recorded);
}

// The page shows anti-blooming on for 2 and off for 1: the recorded comment says the same,
// and the recorded value replays to what the page showed.
TEST_F(HwSetupSheet, AntiBloomingIsRecordedAsThePageShowsIt)
{
    for (const bool on : {true, false}) {
        SCOPED_TRACE(on ? "checked" : "unchecked");
        const QStringList lines = RecordOk([on](CpsHwSetup& sheet) {
            CppHWSetControllerGeneric* page = sheet.ControllerPage();
            // Setting the check mark doesn't notify the page, as in Win32, so the BN_CLICKED
            // message must follow for the page to take the new state.
            page->CheckDlgButton(302, on ? 1 : 0); // the user's click
            page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(302, fw::BN_CLICKED), 0);
        });
        const QStringList found = lines.filter(QStringLiteral(".SetAntiBloom "));
        ASSERT_EQ(found.size(), 1) << Text(lines);
        EXPECT_TRUE(found[0].endsWith(on ? QStringLiteral(".SetAntiBloom 2 ' Use Anti Bloom = TRUE")
                                         : QStringLiteral(".SetAntiBloom 1 ' Use Anti Bloom = FALSE")))
            << found[0].toStdString();

        // Set the other way, then the line run: the controller holds what the page showed.
        ControllerFunctionTable* c = GetCurrentController();
        // The controller gets the opposite value first, 1 where the line says 2 and the reverse,
        // so only a replay that works can bring the recorded value back.
        c->SetParam(c, EXP_ANTI_BLOOMING, on ? 1 : 2);
        // The recorded line begins with the name its own macro gave the sheet; the expression
        // swaps that first word for Sheet1 and keeps the rest. The line also ends in a VBScript
        // comment, so the line break before "Sheet1.Download" is needed, or the call would become
        // part of the comment.
        const QString script =
            QStringLiteral("Dim Sheet1: Set Sheet1 = CreateObject(\"Pellam32.HWSetupUI\")\r\n") +
            QString(found[0]).replace(QRegularExpression(QStringLiteral("^\\w+")), QStringLiteral("Sheet1")) +
            QStringLiteral("\r\nSheet1.Download\r\nSet Sheet1 = Nothing\r\n");
        ASSERT_EQ(lumetra::test::RunVbScript(script), com::S_OK) << script.toStdString();
        c = GetCurrentController();
        int32_t v = 0;
        c->GetParam(c, EXP_ANTI_BLOOMING, &v);
        EXPECT_EQ(v, on ? 2 : 1);
    }
}

TEST_F(HwSetupSheet, ScriptChangesReachTheStoredSetupOnlyAtExit)
{
    // The stored set-up is compared as a whole, so a write of any part of it during the script
    // would be noticed, not just one of the cleans.
    const auto storedBefore = StoredSetup();
    const QString script = QStringLiteral("Dim hw: Set hw = CreateObject(\"Pellam32.HWSetupUI\")\r\n"
                                          "hw.SetNumCleans 5\r\nhw.Download\r\nSet hw = Nothing\r\n");
    ASSERT_EQ(lumetra::test::RunVbScript(script), com::S_OK);
    Pump(20);
    ControllerFunctionTable* c = GetCurrentController();
    EXPECT_EQ(c->GetNumberOfCleans(c), 5);
    EXPECT_EQ(StoredSetup(), storedBefore) << "the sheet writes nothing to the hardware key";
    // Leaving the program is what writes the set-up and starting reads it. The restart makes the
    // controller anew, so c is fetched again afterwards.
    Stop();
    Start();
    c = GetCurrentController();
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetNumberOfCleans(c), 5);

    // A new chip through the program's sheet with OK survives a restart; Cancel puts it back.
    for (bool ok : {true, false}) {
        {
            CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
            QTimer::singleShot(0, [&] {
                // The OK round comes first and stores chip 6. The Cancel round then tries chip 1
                // and must fall back to that 6, which is why both rounds expect the same number.
                sheet.InvokeAction(3, ok ? 6 : 1);
                sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(ok ? fw::IDOK : fw::IDCANCEL, 0), 0);
            });
            sheet.DoModal();
        }
        Stop();
        Start();
        c = GetCurrentController();
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->GetCcdChip(c), 6) << ok;
    }
}

} // namespace

namespace {

// An action is numbered by its place in the member list, counted from 0: place 25 is SetNumCleans,
// matching InvokeAction(25, ...) in these tests. The dispatch id is counted from 1, so place 13
// has id 14. Adding a member in the middle would shift the numbers for both uses.
TEST_F(HwSetupSheet, DispatchIdsFollowTheDispatchMapAndArgumentsAreTypedAsTabled)
{
    const com::InterfaceInfo& info = CpsHwSetup::Interface();
    ASSERT_EQ(info.members.size(), std::size_t(CpsHwSetup::kActionCount));
    EXPECT_STREQ(info.members[0].name, "SetControllerType");
    EXPECT_EQ(info.members[0].returnType, com::VT_BOOL);
    EXPECT_STREQ(info.members[13].name, "SetControllerNumber");
    EXPECT_EQ(info.members[13].memid, 14);
    EXPECT_EQ(info.members[13].params[0].type, com::VT_I2);
    EXPECT_STREQ(info.members[25].name, "SetNumCleans");
    EXPECT_EQ(info.members[25].params[0].type, com::VT_I4);
    EXPECT_STREQ(info.members[48].name, "Download");
    for (const com::MemberInfo& m : info.members)
        if (std::string(m.name) != "SetControllerType")
            EXPECT_EQ(m.returnType, com::VT_EMPTY) << m.name;

    // An I2 argument refuses what does not fit; the controller keeps its value.
    ControllerFunctionTable* c = GetCurrentController();
    // A VT_I2 argument is a signed 16-bit number with 32767 as its largest value, so 40000 must
    // fail while the argument is converted, before the controller is reached.
    const int32_t version = c->GetControllerVersion(c);
    EXPECT_NE(lumetra::test::RunVbScript(QStringLiteral("Set hw = CreateObject(\"Pellam32.HWSetupUI\")\r\n"
                                                        "hw.SetControllerVersion 40000\r\n")),
              com::S_OK);
    Pump(20);
    EXPECT_EQ(c->GetControllerVersion(c), version);
}

// The change destroys the controller before creating the new one: a type the library does
// not offer is refused first, and the controller, its values and the sheet stay.
TEST_F(HwSetupSheet, AScriptsControllerTypeTheLibraryCannotCreateLeavesTheControllerAsItWas)
{
    ControllerFunctionTable* before = GetCurrentController();
    ASSERT_NE(before, nullptr);
    const int32_t type = before->GetControllerType(before);
    // The 7 marks this controller: finding it again later shows that the same controller was kept
    // and not a new one of the same type.
    before->SetNumberOfCleans(before, 7);
    // The script is told why (its Err), as the user's box would tell.
    EXPECT_EQ(lumetra::test::RunVbScript(QStringLiteral("Set hw = CreateObject(\"Pellam32.HWSetupUI\")\r\n"
                                                        "On Error Resume Next\r\n"
                                                        "hw.SetControllerType 99\r\n"
                                                        "told = Err.Description\r\n"
                                                        "On Error GoTo 0\r\n"
                                                        "If InStr(told, \"type 99\") = 0 Then Err.Raise 5, , told\r\n"
                                                        "Set hw = Nothing\r\n")),
              com::S_OK)
        << "SetControllerType 99 answered without its reason";
    Pump(20);
    // This must stop the test if it fails, since the next lines use the old pointer, which would
    // be stale had the controller been replaced.
    ASSERT_EQ(GetCurrentController(), before);
    EXPECT_EQ(before->GetControllerType(before), type);
    EXPECT_EQ(before->GetNumberOfCleans(before), 7);
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    EXPECT_EQ(sheet.Controller(), before);
    EXPECT_EQ(sheet.ControllerType(), type);
}

TEST_F(HwSetupSheet, WhileARunIsActiveTheControllerIsNotReplaced)
{
    ASSERT_TRUE(RunFocus(nullptr));
    QElapsedTimer t;
    t.start();
    // The run gets going while events are pumped, so the test waits up to five seconds for it. A
    // refusal tested before the run is active would prove nothing.
    while (!IsAnyControllerRunning() && t.elapsed() < 5000)
        Pump(5);
    ASSERT_TRUE(IsAnyControllerRunning());
    {
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        ControllerFunctionTable* before = sheet.Controller();
        EXPECT_FALSE(sheet.SetControllerType(5));
        EXPECT_EQ(sheet.Controller(), before);
        EXPECT_EQ(before->GetControllerType(before), 10);
        ASSERT_FALSE(boxes.Log().empty());
        EXPECT_TRUE(boxes.Log().back().text.contains(QStringLiteral("while an acquisition runs")));
    }
    StopRun();
    // The stop takes effect while events are pumped; the wait of up to ten seconds lets the run
    // end before the tear-down.
    t.restart();
    while (IsAnyControllerRunning() && t.elapsed() < 10000)
        Pump(5);
}

} // namespace

namespace {

// "Load Defaults From Controller": the NVRAM record does not name the head, so the page
// offers to make the controller anew from NVRAM. Done, the sheet holds the new one; refused
// by the manager, it holds none and says so.
TEST_F(HwSetupSheet, LoadDefaultsMakesTheControllerAnewOrLeavesTheSheetWithNone)
{
    // The refusing round must come last: it leaves no controller at number 1, and a round after it
    // would stop at the check that one exists.
    for (bool refuse : {false, true}) {
        SCOPED_TRACE(refuse);
        // This policy answers Yes to the page's questions and keeps a log of its own, which is why
        // the error text is looked for in yes.Log() further down.
        fw::ScopedMessageBoxPolicy yes({fw::IDYES, fw::IDYES});
        ControllerFunctionTable* before = GetCurrentController();
        ASSERT_NE(before, nullptr);
        if (refuse)
            SetFault()(nullptr, OSTREL_FAULT_REFUSE_TYPE, 10);
        ControllerFunctionTable* held = before;
        CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
        QTimer::singleShot(0, [&] {
            sheet.ControllerPage()->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(252, fw::BN_CLICKED), 0);
            // The sheet's controller is read before Cancel is sent, while the result of the button
            // still stands. In the refusing round Cancel then has to close a sheet that holds no
            // controller.
            held = sheet.Controller();
            sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
        });
        sheet.DoModal();
        SetFault()(nullptr, OSTREL_FAULT_REFUSE_TYPE, 0);
        bool errorShown = false;
        for (const auto& b : yes.Log())
            errorShown = errorShown || b.text == QStringLiteral("Error Loading NVRAM From Controller");
        if (refuse) {
            EXPECT_EQ(held, nullptr);
            EXPECT_EQ(hw::ControllerAt(1), nullptr);
            EXPECT_TRUE(errorShown);
        } else {
            ASSERT_NE(held, nullptr);
            EXPECT_EQ(held, hw::ControllerAt(1));
            EXPECT_EQ(held->GetControllerType(held), 10);
            EXPECT_FALSE(errorShown);
        }
    }
}

} // namespace

namespace {

TEST_F(HwSetupSheet, DecliningUseZenluxPutsTheCheckBackAndKeepsTheControllers)
{
    fw::ScopedMessageBoxPolicy no({fw::IDNO});
    ControllerFunctionTable* before = GetCurrentController();
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    int check = -1;
    QTimer::singleShot(0, [&] {
        CppHWSetControllerGeneric* page = sheet.ControllerPage();
        page->CheckDlgButton(291, 1); // the user's click
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(291, fw::BN_CLICKED), 0);
        // The check is read while the sheet is still open, straight after the click: the page must
        // have put it back itself once No was answered, before Cancel plays any part.
        check = page->IsDlgButtonChecked(291);
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    sheet.DoModal();
    EXPECT_EQ(check, 0);
    ASSERT_FALSE(no.Log().empty());
    EXPECT_TRUE(no.Log().back().text.startsWith(QStringLiteral("Changing This Value Will Cause All Current Controllers")));
    EXPECT_EQ(GetCurrentController(), before);
    EXPECT_EQ(app->IsZenluxMode(), 0);
}

} // namespace

namespace {

// The type is changed while the sheet is open, and the same page object is used before and after,
// so the controls must change in place. Results are gathered in a map and compared at the end; if
// the callback stops early, the missing entries make the comparison fail.
TEST_F(HwSetupSheet, VideoIntensifiedTypesShowTheVideoControlSetOnTheControllerPage)
{
    CpsHwSetup sheet(QStringLiteral("Hardware Setup"), MainFrame, 0);
    std::map<std::string, int32_t> seen;
    QTimer::singleShot(0, [&] {
        CppHWSetControllerGeneric* page = sheet.ControllerPage();
        EXPECT_TRUE(page->GetControl(192)->isHidden()) << "no comm port on a KX430";
        ASSERT_TRUE(sheet.SetControllerType(11));
        ControllerFunctionTable* c = sheet.Controller();
        // isHidden() asks about the control's own state. isVisible() would also be false when a
        // parent isn't shown, and so couldn't tell a hidden control from a page that isn't in
        // front.
        seen["comm port shown"] = !page->GetControl(192)->isHidden();
        seen["shutter hidden"] = page->GetControl(726)->isHidden();
        page->CheckDlgButton(1761, 1);
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(1761, fw::BN_CLICKED), 0);
        int32_t v = -1;
        c->GetParam(c, EXP_EXTERN_ENABLE, &v);
        seen["external trigger"] = v;
        seen["polarity enabled"] = page->GetControl(1317)->isEnabled();
        // No check mark is set by the test for these two buttons. The page itself has to move the
        // mark, and the "cw checked alone" entry verifies that choosing one clears the other.
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(1383, fw::BN_CLICKED), 0);
        c->GetParam(c, EXP_GATE_VS_CW, &v);
        seen["gate"] = v;
        page->SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(1759, fw::BN_CLICKED), 0);
        c->GetParam(c, EXP_GATE_VS_CW, &v);
        seen["cw"] = v;
        seen["cw checked alone"] = page->IsDlgButtonChecked(1759) && !page->IsDlgButtonChecked(1383);
        sheet.SendMessage(fw::WM_COMMAND, fw::MAKEWPARAM(fw::IDCANCEL, 0), 0);
    });
    sheet.DoModal();
    const std::map<std::string, int32_t> expected = {{"comm port shown", 1}, {"shutter hidden", 1},
                                                     {"external trigger", 1}, {"polarity enabled", 1},
                                                     {"gate", 2}, {"cw", 1}, {"cw checked alone", 1}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(sheet.Caption(), QStringLiteral("Hardware Setup: Ivora (Video Intensified)"));
}

} // namespace

namespace {

// The sheet's title and tabs as the user sees them.
struct Seen
{
    QString title;
    QStringList pages;
    // The comparison covers the title and the tabs in their order, and lets whole vectors of Seen
    // be compared in one expectation.
    bool operator==(const Seen&) const = default;
};
// GoogleTest finds this function by its argument type and uses it to print a Seen when a
// comparison fails, in place of raw bytes.
[[maybe_unused]] void PrintTo(const Seen& s, std::ostream* os)
{
    *os << s.title.toStdString() << " [" << s.pages.join(QLatin1Char(',')).toStdString() << "]";
}

} // namespace

// Setup > Hardware..., then the other controller in the Controller Number list: the sheet
// takes that controller's title and pages; OK, a restart, and back the other way.
TEST_F(HwSetupSheet, TheControllerNumberListGivesTheChosenControllerItsTitleAndPages)
{
    // Two PCI cards, a KX430 on card 1 and a KX410 on card 2.
    Stop();
    {
        // The machine file is written while the program is stopped, and the stored set-up is
        // cleared, so the next start goes by these two cards and not by an earlier set-up.
        QFile f(QString::fromStdString(MachineFile()));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[Card1]\n[Card2]\n[Controller1]\nType=10\nCard=1\n[Controller2]\nType=8\nCard=2\n");
    }
    ClearStoredSetup();
    EmptyTable();
    Start();
    // The start-up makes the current controller only; the second is made at its number on
    // its card as the Add/Remove page's wizard makes it.
    SetCurrentController(2);
    ControllerFunctionTable* second = CreateController(8);
    ASSERT_NE(second, nullptr);
    second->SetInterfaceCard(second, 20, 2);
    // The current number goes back to 1 so that the sheet opens on the KX430 and the Down key has
    // a next entry to step to.
    SetCurrentController(1);
    ASSERT_EQ(GetInterfaceCardCount(), 2);
    ASSERT_EQ(hw::ControllerAt(2)->GetControllerType(hw::ControllerAt(2)), 8);

    // Opens the sheet from the menu, notes it, steps the number list with the key, notes
    // it again and closes with button.
    auto openAndStep = [this](Qt::Key key, const char* button) {
        std::vector<Seen> seen;
        QWidget* main = ActiveMainWindow();
        QTimer poll;
        poll.setInterval(20);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* w = QApplication::activeModalWidget();
            auto* sheet = w ? dynamic_cast<CpsHwSetup*>(fw::CWnd::FromHandlePermanent(w)) : nullptr;
            if (!sheet) return;
            // The timer is stopped before anything else is done, because the Pump below handles
            // events and would otherwise run this callback again inside itself.
            poll.stop();
            seen.push_back({w->windowTitle(), sheet->PageTitles()});
            auto* numbers = qobject_cast<QComboBox*>(sheet->ControllerPage()->GetControl(5599));
            EXPECT_TRUE(numbers && numbers->isVisible() && numbers->isEnabled());
            if (numbers) {
                numbers->setFocus();
                QTest::keyClick(numbers, key);
            }
            // The sheet gets time to take the other controller's title and pages before it is
            // noted again.
            Pump(20);
            seen.push_back({w->windowTitle(), sheet->PageTitles()});
            for (auto* b : w->findChildren<QPushButton*>())
                if (b->text().remove(QLatin1Char('&')) == QLatin1String(button)) {
                    // The click closes the sheet, so the loop over its buttons ends here and
                    // doesn't go on with controls that may be gone.
                    b->click();
                    break;
                }
        });
        poll.start();
        QTest::keyClick(main, Qt::Key_S, Qt::AltModifier);
        Pump(20);
        if (auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget()))
            QTest::keyClick(menu, Qt::Key_H);
        Pump(50);
        return seen;
    };
    const Seen kx430{QStringLiteral("Hardware Setup: KX430"),
                     {QStringLiteral("Controller/Camera"), QStringLiteral("Display"), QStringLiteral("Interface"),
                      QStringLiteral("Cleans/Skips"), QStringLiteral("Add/Remove Controller")}};
    const Seen kx410{QStringLiteral("Hardware Setup: KX410"),
                     {QStringLiteral("Controller/Detector"), QStringLiteral("Display"), QStringLiteral("Interface"),
                      QStringLiteral("Add/Remove Controller")}};
    EXPECT_EQ(openAndStep(Qt::Key_Down, "OK"), (std::vector<Seen>{kx430, kx410}));
    EXPECT_EQ(GetCurrentControllerNumber(), 2);

    // The stored set-up is not cleared this time, unlike at the top of the test: the number 2 that
    // OK left has to come from it after the table has been emptied.
    Stop();
    EmptyTable();
    Start();
    ASSERT_EQ(GetCurrentControllerNumber(), 2) << "the set-up comes back on the controller OK left";
    // The sheet now opens on controller 2, so Up steps to controller 1 and the two views come in
    // the reverse order.
    EXPECT_EQ(openAndStep(Qt::Key_Up, "Cancel"), (std::vector<Seen>{kx410, kx430}));
}
