/*
 * tray_test.cpp: the tray thread through the Win32 double: its start and
 * each start failure, the menu flag, the dispatch of menu commands, the
 * relabelled third item, the icon swaps on a toggle and when the shell
 * restarts, and Quit.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "mail/mail.h"
#include "ui/internal.h"
#include "res/resource.h"
#include "tests/unit/world.h"
#include "win32_double.h"
#include "tests/unit/case_name.h"

/* What quitRequested held at each Shell_NotifyIconA call of the program, in
 * order, noted by the double's hook at the start of every call. */
static std::vector<uint16_t> quitFlagAtNotify;

namespace {

namespace w32 = win32double;

using w32::FindCall;

/* A handle as the double's log writes it. */
std::string Handle(const void* handle) {
    return std::to_string((uintptr_t)handle);
}

/* Every test starts from a fresh double and the flags as a good start
 * leaves them: the frame has set them and given its word for the icon
 * (before the tray window is ready, so the thread adds the icon at once). */
class Tray : public testing::Test {
  protected:
    void SetUp() override {
        ResetProcessWorld();
        appInstance = w32::TestInstance();
        notifyActive = 1;
        requestEvent = CreateEventA(nullptr, FALSE, FALSE, nullptr); /* as the frame makes it */
        ShowTrayIcon();
        quitFlagAtNotify.clear();
        w32::OnShellNotifyIcon([](DWORD message, const NOTIFYICONDATAA*) {
            if (message != NIM_SETVERSION) quitFlagAtNotify.push_back(quitRequested.load());
        });
    }

    /* Runs the tray thread to the end of its (empty) message loop, leaving
     * the icon added and the window ready for TrayWindowProc. */
    void StartTray() {
        TrayThreadMain(nullptr);
        ASSERT_NE(trayState.window, nullptr);
        ASSERT_TRUE(w32::MessageBoxes().empty()) << w32::MessageBoxes()[0].text;
        ASSERT_EQ(w32::NotifyCalls().size(), 1u);
    }

    /* Sends `message` to the tray window the way the system would. */
    LRESULT Send(UINT message, WPARAM wParam, LPARAM lParam) {
        LRESULT result = 0;
        win32double::RunOnThreadOf(trayState.window, [&] {
            result = TrayWindowProc(trayState.window, message, wParam, lParam);
        });
        return result;
    }
    /* What a shell of version 4 sends for a click on the icon: the mouse
     * messages, then the icon's own event, each with the icon's id in the
     * high word and the place in wParam. */
    void Event(UINT event, int x = 1200, int y = 1000) {
        Send(TrayCallbackMessage, MAKEWPARAM(x, y), MAKELPARAM(event, TrayIconId));
        DispatchPosted();
    }
    /* What the tray thread's loop does next: the messages its window
     * posted to itself (the menu opens from there). */
    void DispatchPosted() {
        MSG message;
        while (PeekMessageA(&message, trayState.window, 0, 0, PM_REMOVE))
            if (message.message != WM_NULL) Send(message.message, message.wParam, message.lParam);
    }
    void LeftClick() {
        Event(WM_LBUTTONDOWN);
        Event(WM_LBUTTONUP);
        Event(NIN_SELECT);
    }
    void RightClick() {
        Event(WM_RBUTTONDOWN);
        Event(WM_RBUTTONUP);
        Event(WM_CONTEXTMENU);
    }

    /* The message that the shell broadcasts when it has restarted. */
    UINT TaskbarCreated() {
        return RegisterWindowMessageA("TaskbarCreated");
    }
};

/* The tip while notices are off, in code page 1252 (an em dash). */
const char OffTip[] = "Notes mail notifier \x97 notices are off";

/* Checks every field of one recorded notification call against the message,
 * window, flags, callback message, icon and tip given. */
void ExpectIconRecord(const w32::NotifyRecord& call, DWORD message, HWND window, UINT flags,
                      UINT callbackMessage, HICON icon, const char* tip) {
    EXPECT_EQ(call.message, message);
    EXPECT_EQ(call.size, (DWORD)TrayNotifyRecordSize);
    EXPECT_EQ(call.data.hWnd, window);
    EXPECT_EQ(call.data.uID, 513u);
    EXPECT_EQ(call.data.uFlags, flags);
    EXPECT_EQ(call.data.uCallbackMessage, callbackMessage);
    EXPECT_EQ(call.data.hIcon, icon);
    EXPECT_EQ(std::string(call.data.szTip, strnlen(call.data.szTip, sizeof(call.data.szTip))), tip);
}

/* ---- start --------------------------------------------------------------- */

TEST_F(Tray, StartRegistersCreatesLoadsAndAddsTheIcon) {
    w32::SetSystemMetric(SM_CXSMICON, 20);
    w32::SetSystemMetric(SM_CYSMICON, 20);
    trayState.menuOpen = 1; /* the thread clears it before its loop */
    w32::QueueMessage(nullptr, WM_MOUSEMOVE, 1, 2);
    w32::QueueMessage(nullptr, WM_MOUSEMOVE, 3, 4);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TrayThreadMain(ready);

    ASSERT_EQ(w32::RegisteredClasses().size(), 1u);
    const WNDCLASSA& windowClass = w32::RegisteredClasses()[0];
    EXPECT_EQ(windowClass.style, 0x4008u);
    EXPECT_EQ(windowClass.lpfnWndProc, &TrayWindowProc);
    EXPECT_EQ(windowClass.cbClsExtra, 0);
    EXPECT_EQ(windowClass.cbWndExtra, 0);
    EXPECT_EQ(windowClass.hInstance, appInstance);
    EXPECT_EQ(windowClass.hIcon, nullptr);
    EXPECT_EQ(windowClass.hCursor, nullptr);
    EXPECT_EQ(windowClass.hbrBackground, nullptr);
    EXPECT_EQ(windowClass.lpszMenuName, nullptr);
    EXPECT_STREQ(windowClass.lpszClassName, "Corvane_UserInterface");

    ASSERT_EQ(w32::Windows().size(), 1u);
    const w32::WindowRecord& window = w32::Windows()[0];
    EXPECT_EQ(window.window, trayState.window);
    EXPECT_EQ(window.exStyle, 0x80u);
    EXPECT_EQ(window.className, "Corvane_UserInterface");
    EXPECT_EQ(window.windowName, "Corvane_UserInterface_wnd");
    EXPECT_EQ(window.style, 0x80000000u);
    EXPECT_EQ(window.x, 0);
    EXPECT_EQ(window.y, 0);
    EXPECT_EQ(window.width, 0);
    EXPECT_EQ(window.height, 0);
    EXPECT_EQ(window.parent, nullptr);
    EXPECT_EQ(window.instance, appInstance);

    EXPECT_EQ(trayState.activeIcon, w32::IconHandle(101));
    EXPECT_EQ(trayState.inactiveIcon, w32::IconHandle(102));
    EXPECT_EQ(trayState.waitingIcon, w32::IconHandle(103));
    /* Each at the size of the notification area's icons, which the system
     * gives (20 here: 120 DPI), so that the shell scales none. */
    int load = -1;
    for (const char* id : {"#101", "#102", "#103"}) {
        load = FindCall("LoadImageA", load + 1);
        ASSERT_GE(load, 0) << id;
        EXPECT_EQ(w32::Calls()[load].args,
                  (std::vector<std::string>{Handle(appInstance), id, "1", "20", "20", "0"}));
    }
    EXPECT_EQ(w32::CountCalls("LoadIconA"), 0);

    ASSERT_EQ(w32::NotifyCalls().size(), 1u);
    ExpectIconRecord(w32::NotifyCalls()[0], NIM_ADD, trayState.window, 0x87, 0x8077,
                     trayState.activeIcon, "Notes mail notifier");

    EXPECT_TRUE(w32::MessageBoxes().empty());
    EXPECT_EQ(trayState.menuOpen, 0u);
    EXPECT_EQ(w32::CountCalls("RegisterWindowMessageA"), 1);

    /* The loop: every message straight to DispatchMessageA, until WM_QUIT. */
    int firstGet = FindCall("GetMessageA");
    ASSERT_GT(firstGet, FindCall("Shell_NotifyIconA")) << "the loop runs once the icon is up";
    EXPECT_EQ(w32::Calls()[firstGet].args, (std::vector<std::string>{"out", "0", "0", "0"}));
    std::vector<std::string> loop = w32::CallNames();
    loop.erase(loop.begin(), loop.begin() + firstGet);
    EXPECT_EQ(loop, (std::vector<std::string>{"GetMessageA", "DispatchMessageA", "GetMessageA",
                                              "DispatchMessageA", "GetMessageA"}));

    /* The frame waits for this before it makes windows of its own. */
    int readySaid = FindCall("SetEvent");
    EXPECT_GT(readySaid, load) << "ready before its icons were";
    EXPECT_LT(readySaid, firstGet);
    EXPECT_EQ(WaitForSingleObject(ready, 0), (DWORD)WAIT_OBJECT_0) << "the thread never said so";
}

/* The tray thread readies its window while the frame opens the connection;
 * the icon comes with the frame's word, once, and a shell that restarts
 * before it adds none. */
TEST_F(Tray, TheIconWaitsForTheFramesWord) {
    trayState.iconWanted.store(0); /* the start is still under way */
    TrayThreadMain(nullptr);
    ASSERT_NE(trayState.window, nullptr);
    EXPECT_EQ(trayState.windowReady.load(), trayState.window);
    Send(TaskbarCreated(), 0, 0);
    Send(TrayShowIconMessage, 0, 0); /* a stray one, before the word */
    EXPECT_TRUE(w32::NotifyCalls().empty());

    ShowTrayIcon();
    int posted = FindCall("PostMessageA");
    ASSERT_GE(posted, 0) << "the word goes to the ready window";
    EXPECT_EQ(w32::Calls()[posted].args[0], Handle(trayState.window));
    EXPECT_EQ(w32::Calls()[posted].args[1], std::to_string(TrayShowIconMessage));
    Send(TrayShowIconMessage, 0, 0);
    Send(TrayShowIconMessage, 0, 0); /* both sides may post: the icon is added once */
    ASSERT_EQ(w32::NotifyCalls().size(), 1u);
    ExpectIconRecord(w32::NotifyCalls()[0], NIM_ADD, trayState.window, 0x87, 0x8077,
                     trayState.activeIcon, "Notes mail notifier");
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

/* The main window failed after the word: the icon goes, and nothing brings
 * it back; taken back before the tray window was ready, it never comes. */
TEST_F(Tray, TheWordTakenBackTakesTheIconAway) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    HideTrayIcon();
    ASSERT_EQ(w32::NotifyCalls().size(), 2u);
    ExpectIconRecord(w32::NotifyCalls()[1], NIM_DELETE, trayState.window, NIF_ICON, 0,
                     trayState.inactiveIcon, "");
    Send(TrayShowIconMessage, 0, 0); /* the word's message, late */
    Send(TaskbarCreated(), 0, 0);
    EXPECT_EQ(w32::NotifyCalls().size(), 2u);
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

TEST_F(Tray, TheWordTakenBackEarlyLeavesTheIconAway) {
    HideTrayIcon();
    EXPECT_EQ(w32::CountCalls("SendMessageA"), 0) << "no tray window to tell yet";
    TrayThreadMain(nullptr);
    Send(TrayShowIconMessage, 0, 0);
    EXPECT_EQ(w32::CountCalls("Shell_NotifyIconA"), 0);
}

TEST_F(Tray, FailingGetMessageEndsTheLoopWithoutDispatching) {
    /* -1 leaves the message record unfilled: dispatching it would hand
     * stale values to a window procedure, and retrying would spin. */
    w32::QueueMessage(nullptr, WM_MOUSEMOVE, 1, 2);
    w32::FailCall("GetMessageA", 1);
    TrayThreadMain(nullptr);
    EXPECT_EQ(w32::CountCalls("GetMessageA"), 1);
    EXPECT_EQ(w32::CountCalls("DispatchMessageA"), 0);
}

struct StartFailure {
    const char* name;
    const char* failingCall;
    int nth;
    const char* text;
    int iconLoads;  /* LoadImageA calls made before the thread ends */
    bool iconAdded; /* Shell_NotifyIconA was reached */
    bool goesOn;    /* the thread runs its loop after all */
};

/* Names the case in failure messages. */
void PrintTo(const StartFailure& c, std::ostream* out) {
    *out << c.name;
}

class TrayStartFailure : public Tray, public testing::WithParamInterface<StartFailure> {};

TEST_P(TrayStartFailure, ShowsItsOwnTextAndEndsTheThread) {
    const StartFailure& failure = GetParam();
    w32::FailCall(failure.failingCall, failure.nth);
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    TrayThreadMain(ready);

    /* A setup that failed is over once its box is: the frame need wait no
     * longer. The icon is added after the setup. */
    EXPECT_EQ(WaitForSingleObject(ready, 0), (DWORD)WAIT_OBJECT_0) << "the frame would wait";
    if (failure.iconAdded)
        EXPECT_LT(FindCall("SetEvent"), FindCall("MessageBoxA"));
    else
        EXPECT_GT(FindCall("SetEvent"), FindCall("MessageBoxA"));

    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    const w32::MessageBoxRecord& box = w32::MessageBoxes()[0];
    EXPECT_EQ(box.text, failure.text);
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, (UINT)(MB_OK | MB_ICONERROR));

    EXPECT_EQ(w32::CountCalls("LoadImageA"), failure.iconLoads)
        << "no icon is tried after one fails";
    EXPECT_EQ(w32::CountCalls("Shell_NotifyIconA"), failure.iconAdded ? 1 : 0);
    EXPECT_EQ(w32::CountCalls("GetMessageA"), failure.goesOn ? 1 : 0)
        << (failure.goesOn ? "the thread waits for the shell" : "the thread did not end");
    EXPECT_EQ(w32::CountCalls("DestroyWindow"), 0) << "nothing done before is undone";
}

/* An icon that the shell did not take at the start (a notifier started
 * before the shell, at logon) comes when the shell says it has started. */
TEST_F(Tray, AnIconTheShellRefusedComesWhenTheShellStarts) {
    w32::FailCall("Shell_NotifyIconA", 1);
    TrayThreadMain(nullptr);
    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    EXPECT_TRUE(w32::NotifyCalls().empty()); /* the double keeps the calls that succeeded */
    Send(TaskbarCreated(), 0, 0);
    EXPECT_EQ(w32::CountCalls("Shell_NotifyIconA"), 3) << "the refused add, the add, its version";
    EXPECT_EQ(w32::NotifyIconVersion(trayState.window, TrayIconId), (UINT)NOTIFYICON_VERSION_4);
    ASSERT_EQ(w32::NotifyCalls().size(), 1u);
    ExpectIconRecord(w32::NotifyCalls()[0], NIM_ADD, trayState.window, 0x87, 0x8077,
                     trayState.activeIcon, "Notes mail notifier");
}

INSTANTIATE_TEST_SUITE_P(Steps, TrayStartFailure,
                         testing::Values(StartFailure{"RegisterClass", "RegisterClassA", 1,
                                                      "Error Registering class", 0, false, false},
                                         StartFailure{"CreateWindow", "CreateWindowExA", 1,
                                                      "Error creating window", 0, false, false},
                                         StartFailure{"FirstIcon", "LoadImageA", 1,
                                                      "Error opening icon", 1, false, false},
                                         StartFailure{"SecondIcon", "LoadImageA", 2,
                                                      "Error opening icon", 2, false, false},
                                         StartFailure{"ThirdIcon", "LoadImageA", 3,
                                                      "Error opening icon", 3, false, false},
                                         StartFailure{"AddIcon", "Shell_NotifyIconA", 1,
                                                      "Error in Shell_NotifyIcon", 3, true, true}),
                         CaseName());

/* ---- the menu flag ------------------------------------------------------- */

enum class MenuEvent { RightClick, RightClickChoosingCompose, Command, KillFocus };

struct MenuFlagCase {
    const char* name;
    uint32_t before;
    MenuEvent event;
    bool menuLoadFails;
    uint32_t after;
    bool menuShown;
    bool commandRun;
};

/* Names the case in failure messages. */
void PrintTo(const MenuFlagCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayMenuFlag : public Tray, public testing::WithParamInterface<MenuFlagCase> {};

TEST_P(TrayMenuFlag, FollowsItsTable) {
    const MenuFlagCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartTray());
    trayState.menuOpen = c.before;
    if (c.menuLoadFails) w32::FailCall("LoadMenuA", 1);
    switch (c.event) {
    case MenuEvent::RightClick:
        RightClick(); /* dismissed without a choice */
        break;
    case MenuEvent::RightClickChoosingCompose:
        w32::QueueMenuChoice(40001);
        RightClick();
        break;
    case MenuEvent::Command: Send(WM_COMMAND, 40001, 0); break;
    case MenuEvent::KillFocus: Send(WM_KILLFOCUS, 0, 0); break;
    }
    EXPECT_EQ(trayState.menuOpen, c.after);
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), c.menuShown ? 1 : 0);
    EXPECT_EQ(composeRequested.load(), c.commandRun ? 1 : 0);
    EXPECT_EQ(w32::OpenMenus(), 0);
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrayMenuFlag,
    /* A menu is flagged open only while it is on screen: dismissed or
     * chosen from, it is over when TrackPopupMenu returns. */
    testing::Values(
        MenuFlagCase{"ClosedRightClickShowsMenuAndDismissedClears", 0, MenuEvent::RightClick, false,
                     0, true, false},
        MenuFlagCase{"ClosedRightClickChoiceRunsAndClears", 0, MenuEvent::RightClickChoosingCompose,
                     false, 0, true, true},
        MenuFlagCase{"ClosedRightClickMenuMissing", 0, MenuEvent::RightClick, true, 0, false,
                     false},
        MenuFlagCase{"OpenRightClickShowsNothing", 1, MenuEvent::RightClick, false, 1, false,
                     false},
        MenuFlagCase{"OpenCommandIsDispatched", 1, MenuEvent::Command, false, 0, false, true},
        MenuFlagCase{"OpenKillFocusCloses", 1, MenuEvent::KillFocus, false, 0, false, false},
        MenuFlagCase{"ClosedCommandIsIgnored", 0, MenuEvent::Command, false, 0, false, false},
        MenuFlagCase{"ClosedKillFocusDoesNothing", 0, MenuEvent::KillFocus, false, 0, false,
                     false}),
    CaseName());

/* ---- menu commands ------------------------------------------------------- */

enum class Effect { Compose, OpenMail, Toggle, Quit, Settings, Nothing };

struct CommandCase {
    const char* name;
    WPARAM wParam;
    Effect effect;
};

/* Names the case in failure messages. */
void PrintTo(const CommandCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayCommand : public Tray, public testing::WithParamInterface<CommandCase> {};

TEST_P(TrayCommand, IsChosenByItsId) {
    const CommandCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartTray());
    w32::AddFile("C:\\Program Files\\Notes mail notifier\\notes.exe"); /* beside the notifier */
    trayState.menuOpen = 1;
    size_t callsBefore = w32::Calls().size();
    Send(WM_COMMAND, c.wParam, 0);

    EXPECT_EQ(trayState.menuOpen, 0u);
    EXPECT_EQ(composeRequested.load(), c.effect == Effect::Compose ? 1 : 0);
    EXPECT_EQ(notifyActive.load(), c.effect == Effect::Toggle ? 0 : 1);
    EXPECT_EQ(quitRequested.load(), c.effect == Effect::Quit ? 1 : 0);
    EXPECT_EQ(settingsRequested.load(), c.effect == Effect::Settings ? 1 : 0);
    EXPECT_EQ(w32::Processes().size(), c.effect == Effect::OpenMail ? 1u : 0u)
        << "the Notes client started";
    size_t iconCalls = w32::NotifyCalls().size() - 1;
    /* Quit leaves the icon to the main thread, which may yet keep the
     * program for a draft the user does not give up. */
    EXPECT_EQ(iconCalls, c.effect == Effect::Toggle ? 1u : 0u);
    if (c.effect == Effect::Toggle) { /* as a left click: the grey image */
        ExpectIconRecord(w32::NotifyCalls().back(), NIM_MODIFY, trayState.window,
                         NIF_ICON | NIF_TIP | NIF_SHOWTIP, 0, trayState.inactiveIcon, OffTip);
    }
    if (c.effect == Effect::Nothing) {
        std::vector<std::string> names = w32::CallNames();
        names.erase(names.begin(), names.begin() + callsBefore);
        EXPECT_EQ(names, std::vector<std::string>{"DefWindowProcA"});
    }
    bool wakesMainThread =
        c.effect == Effect::Compose || c.effect == Effect::Quit || c.effect == Effect::Settings;
    EXPECT_EQ(WaitForSingleObject(requestEvent, 0), wakesMainThread ? WAIT_OBJECT_0 : WAIT_TIMEOUT)
        << "the main thread is woken for Compose, Quit and Settings, and only for them";
}

INSTANTIATE_TEST_SUITE_P(
    Ids, TrayCommand,
    testing::Values(CommandCase{"Compose40001", 40001, Effect::Compose},
                    CommandCase{"OpenMail40002", 40002, Effect::OpenMail},
                    CommandCase{"Toggle40003", 40003, Effect::Toggle},
                    CommandCase{"Quit40004", 40004, Effect::Quit},
                    CommandCase{"Settings40005", 40005, Effect::Settings},
                    /* Only the menu's own ids: no other number that ends alike. */
                    CommandCase{"AnIdEndingIn01IsNoCommand", 101, Effect::Nothing},
                    CommandCase{"NoItem40000", 40000, Effect::Nothing},
                    CommandCase{"NoItem40006", 40006, Effect::Nothing},
                    CommandCase{"NoItem40099", 40099, Effect::Nothing},
                    /* The whole wParam counts, not its low word 40001. */
                    CommandCase{"HighWordSet", 0x10000 + 40001, Effect::Nothing}),
    CaseName());

TEST_F(Tray, ComposeChosenTwiceIsOneRequest) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    for (int i = 0; i < 2; i++) {
        trayState.menuOpen = 1;
        Send(WM_COMMAND, 40001, 0);
    }
    EXPECT_EQ(composeRequested.load(), 1);
}

/* ---- the menu ------------------------------------------------------------ */

struct LabelCase {
    const char* name;
    uint16_t active;
    const char* text;
    UINT length;
};

/* Names the case in failure messages. */
void PrintTo(const LabelCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayMenuLabel : public Tray, public testing::WithParamInterface<LabelCase> {};

TEST_P(TrayMenuLabel, ThirdItemSaysWhatItWouldDo) {
    const LabelCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(StartTray());
    notifyActive = c.active;
    RightClick();

    ASSERT_EQ(w32::MenuRelabels().size(), 1u);
    const w32::MenuRelabel& relabel = w32::MenuRelabels()[0];
    EXPECT_EQ(relabel.item, 2u);
    EXPECT_EQ(relabel.byPosition, TRUE);
    EXPECT_EQ(relabel.info.cbSize, (UINT)TrayMenuItemRecordSize);
    EXPECT_EQ(relabel.info.fMask, (UINT)MIIM_TYPE);
    EXPECT_EQ(relabel.info.fType, (UINT)MFT_STRING);
    EXPECT_EQ(relabel.info.fState, 0u);
    EXPECT_EQ(relabel.text, c.text);
    EXPECT_EQ(relabel.info.cch, c.length);
}

INSTANTIATE_TEST_SUITE_P(States, TrayMenuLabel,
                         testing::Values(LabelCase{"Active", 1, "&Deactivate", 11},
                                         LabelCase{"Inactive", 0, "&Activate", 9}),
                         CaseName());

TEST_F(Tray, MenuIsShownInTheForegroundAndReleased) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    w32::SetCursorPosition(1, 2); /* the shell's place counts, not the pointer's */
    Send(TrayCallbackMessage, MAKEWPARAM(123, 456), MAKELPARAM(WM_CONTEXTMENU, TrayIconId));
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), 0) << "not inside the shell's message";
    DispatchPosted();

    /* Each step once, in this order, after the request the window posted
     * itself. */
    const char* const steps[] = {"LoadMenuA",        "GetSubMenu",     "SetForegroundWindow",
                                 "SetMenuItemInfoA", "TrackPopupMenu", "PostMessageA",
                                 "DestroyMenu"};
    std::map<std::string, int> at;
    int previous = FindCall("PostMessageA");
    ASSERT_GE(previous, 0) << "the menu's request";
    for (const char* step : steps) {
        at[step] = FindCall(step, previous + 1);
        ASSERT_GT(at[step], previous) << step << " missing or out of order";
        EXPECT_EQ(w32::CountCalls(step), std::string(step) == "PostMessageA" ? 2 : 1) << step;
        previous = at[step];
    }
    EXPECT_EQ(w32::OpenMenus(), 0);

    const std::vector<w32::Call>& calls = w32::Calls();
    EXPECT_EQ(calls[at["LoadMenuA"]].args, (std::vector<std::string>{Handle(appInstance), "#105"}));
    EXPECT_EQ(calls[at["GetSubMenu"]].args[1], "0");
    EXPECT_EQ(calls[at["SetForegroundWindow"]].args,
              std::vector<std::string>{Handle(trayState.window)});
    /* The popup is relabelled and tracked; the loaded menu is destroyed. */
    const std::string loadedMenu = calls[at["GetSubMenu"]].args[0];
    const std::string popup = calls[at["SetMenuItemInfoA"]].args[0];
    EXPECT_NE(popup, loadedMenu);
    EXPECT_EQ(calls[at["DestroyMenu"]].args[0], loadedMenu);
    EXPECT_EQ(calls[at["TrackPopupMenu"]].args,
              (std::vector<std::string>{
                  popup, std::to_string(TPM_RIGHTBUTTON | TPM_RETURNCMD | TPM_NONOTIFY), "123",
                  "456", "0", Handle(trayState.window), "(null)"}));
    /* A null message after the menu, so that the next one does not close at once. */
    EXPECT_EQ(
        calls[at["PostMessageA"]].args,
        (std::vector<std::string>{Handle(trayState.window), std::to_string(WM_NULL), "0", "0"}));
}

TEST_F(Tray, MenuWithoutItsPopupIsReleasedAndNotFlaggedOpen) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    w32::FailCall("GetSubMenu", 1);
    RightClick();
    EXPECT_EQ(trayState.menuOpen, 0u) << "a later right click must still show the menu";
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), 0);
    EXPECT_EQ(w32::OpenMenus(), 0);
}

/* Dismissed five times over (Escape, a click elsewhere, a second right
 * click: to the program each is a menu that returns without a choice), the
 * menu opens every time, and then Quit chosen from it quits. */
TEST_F(Tray, DismissedMenusNeverBlockTheNextRightClick) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    for (int round = 0; round < 5; round++) {
        RightClick();
        EXPECT_EQ(trayState.menuOpen, 0u) << "round " << round;
    }
    w32::QueueMenuChoice(40004);
    RightClick();
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), 6);
    EXPECT_EQ(quitRequested.load(), 1);
}

/* A WM_COMMAND that arrives after the menu has returned (posted late, or by
 * somebody else) runs nothing a second time and leaves the menu usable. */
TEST_F(Tray, ACommandArrivingAfterTheMenuDoesNothing) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    w32::QueueMenuChoice(40003);
    RightClick();
    EXPECT_EQ(notifyActive.load(), 0) << "the choice ran once";
    Send(WM_COMMAND, 40003, 0);
    EXPECT_EQ(notifyActive.load(), 0) << "the late command did not run again";
    EXPECT_EQ(trayState.menuOpen, 0u);
    RightClick();
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), 2);
}

TEST_F(Tray, ChoiceFromTheMenuRunsItsCommand) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    w32::QueueMenuChoice(40003);
    RightClick();
    EXPECT_EQ(notifyActive.load(), 0);
    EXPECT_EQ(trayState.menuOpen, 0u);
}

TEST_F(Tray, LeftClickChangesTheNextLabel) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    RightClick();
    Send(WM_KILLFOCUS, 0, 0);
    LeftClick();
    RightClick();
    ASSERT_EQ(w32::MenuRelabels().size(), 2u);
    EXPECT_EQ(w32::MenuRelabels()[0].text, "&Deactivate");
    EXPECT_EQ(w32::MenuRelabels()[1].text, "&Activate");
}

/* ---- toggling ------------------------------------------------------------ */

TEST_F(Tray, EachToggleSwapsTheImage) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    LeftClick();
    EXPECT_EQ(notifyActive.load(), 0);
    LeftClick();
    EXPECT_EQ(notifyActive.load(), 1);

    ASSERT_EQ(w32::NotifyCalls().size(), 3u);
    ExpectIconRecord(w32::NotifyCalls()[1], NIM_MODIFY, trayState.window,
                     NIF_ICON | NIF_TIP | NIF_SHOWTIP, 0, trayState.inactiveIcon, OffTip);
    ExpectIconRecord(w32::NotifyCalls()[2], NIM_MODIFY, trayState.window,
                     NIF_ICON | NIF_TIP | NIF_SHOWTIP, 0, trayState.activeIcon,
                     "Notes mail notifier");
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

TEST_F(Tray, FailedSwapIsSilentAndTheFlagStaysChanged) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    w32::FailCall("Shell_NotifyIconA", 1);
    LeftClick();
    EXPECT_EQ(notifyActive.load(), 0);
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

TEST_F(Tray, LeftClickTogglesWhileTheMenuIsFlaggedOpen) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    trayState.menuOpen = 1; /* as while the menu is on screen */
    LeftClick();
    EXPECT_EQ(notifyActive.load(), 0);
    EXPECT_EQ(trayState.menuOpen, 1u);
    RightClick();
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), 0) << "no second menu";
}

/* The icon asks the shell for its version 4 events, which the keyboard
 * also gives: Space or Enter on the icon (NIN_KEYSELECT) switches as a left
 * click does, the menu key or Shift+F10 (WM_CONTEXTMENU) opens the menu at
 * the icon, where the shell says. */
TEST_F(Tray, TheIconTakesTheKeyboardsEventsAsTheMouses) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    EXPECT_EQ(w32::NotifyIconVersion(trayState.window, TrayIconId), (UINT)NOTIFYICON_VERSION_4);

    Event(NIN_KEYSELECT);
    EXPECT_EQ(notifyActive.load(), 0) << "Space or Enter on the icon";
    Event(NIN_SELECT);
    EXPECT_EQ(notifyActive.load(), 1) << "a click";
    w32::QueueMenuChoice(0);
    Event(WM_CONTEXTMENU, 1180, 1010);
    int tracked = w32::FindCall("TrackPopupMenu");
    ASSERT_GE(tracked, 0) << "the menu key opens the menu";
    EXPECT_EQ(w32::Calls()[tracked].args[2], "1180");
    EXPECT_EQ(w32::Calls()[tracked].args[3], "1010");
    EXPECT_EQ(w32::CountCalls("GetCursorPos"), 0) << "at the icon, not at the pointer";
}

/* With version 4 the shell shows the standard tip only for records that ask
 * for it (NIF_SHOWTIP): the name at the start and every tip after it. */
TEST_F(Tray, TheTipIsShownWithTheVersion4Events) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    EXPECT_EQ(w32::ShownTrayTip(trayState.window, TrayIconId), "Notes mail notifier");
    LeftClick();
    EXPECT_EQ(w32::ShownTrayTip(trayState.window, TrayIconId), OffTip);
    w32::EndShell();
    Send(TaskbarCreated(), 0, 0);
    EXPECT_EQ(w32::ShownTrayTip(trayState.window, TrayIconId), OffTip) << "after a shell restart";
}

/* When the menu closes and nothing else takes the keyboard, the keyboard
 * goes back to the notification area, where its user was. */
TEST_F(Tray, TheKeyboardGoesBackToTheNotificationAreaAfterTheMenu) {
    struct {
        UINT choice;
        int returns;
    } cases[] = {{0, 1}, {IDM_TRAY_TOGGLE, 1}, {IDM_TRAY_COMPOSE, 0}, {IDM_TRAY_SETTINGS, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.choice);
        SetUp();
        ASSERT_NO_FATAL_FAILURE(StartTray());
        w32::QueueMenuChoice(c.choice);
        Event(WM_CONTEXTMENU);
        EXPECT_EQ(w32::TrayFocusReturns(), c.returns);
    }
}

/* A shell without version 4 sends only the mouse messages: a left button
 * switches, a right one opens the menu at the pointer. */
TEST_F(Tray, AnOlderShellsMouseMessagesServeAsBefore) {
    w32::RefuseNotifyIconVersion4();
    ASSERT_NO_FATAL_FAILURE(StartTray());
    EXPECT_EQ(w32::NotifyIconVersion(trayState.window, TrayIconId), 0u);
    Send(TrayCallbackMessage, 0, WM_LBUTTONDOWN);
    EXPECT_EQ(notifyActive.load(), 0);
    w32::QueueMenuChoice(0);
    Send(TrayCallbackMessage, 0, WM_RBUTTONDOWN);
    DispatchPosted();
    EXPECT_EQ(w32::CountCalls("TrackPopupMenu"), 1);
    EXPECT_EQ(w32::CountCalls("GetCursorPos"), 1);
}

TEST_F(Tray, OtherMouseEventsDoNothing) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    for (UINT mouse : {WM_MOUSEMOVE, WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONDOWN,
                       WM_RBUTTONUP, WM_MBUTTONDOWN}) {
        SCOPED_TRACE(mouse);
        size_t callsBefore = w32::Calls().size();
        Send(TrayCallbackMessage, MAKEWPARAM(1200, 1000), MAKELPARAM(mouse, TrayIconId));
        std::vector<std::string> names = w32::CallNames();
        names.erase(names.begin(), names.begin() + callsBefore);
        EXPECT_EQ(names, std::vector<std::string>{"DefWindowProcA"});
    }
    EXPECT_EQ(notifyActive.load(), 1);
    EXPECT_EQ(trayState.menuOpen, 0u);
}

/* ---- new mail waiting ---------------------------------------------------- */

/* A mail's PostedDate in UTC. */
NotesTimeParts Posted(uint16_t year, uint16_t month, uint16_t day, uint16_t hour, uint16_t minute) {
    return NotesTimeParts{year, month, day, hour, minute, 0};
}

struct NewsCase {
    const char* name;
    uint32_t firstCount;   /* mails of a first poll (0: none) */
    uint32_t count;        /* mails of the poll after it */
    const char* sender;    /* of the newest; null: none read */
    NotesTimeParts posted; /* of the newest */
    bool active;           /* notices on */
    bool tellsCount;       /* the setting */
    const char* tip;
    int image; /* the image's resource id */
};

/* Names the case in failure messages. */
void PrintTo(const NewsCase& c, std::ostream* out) {
    *out << c.name;
}

class TrayNews : public Tray, public testing::WithParamInterface<NewsCase> {};

/* What the envelope tells of the mails that came since the user last
 * looked: the waiting image, and a tip of how many, the last from whom and
 * when (the time alone today, the date with it before). The user's clock
 * here: 24 hours, two hours east of UTC, 1 June 2026. */
TEST_P(TrayNews, TheIconAndTipTellTheNewMails) {
    const NewsCase& c = GetParam();
    w32::SetUserLocale(120, "dd.MM.yyyy", "HH:mm");
    w32::SetLocalNow(2026, 6, 1, 15, 0);
    ASSERT_NO_FATAL_FAILURE(StartTray());
    notifyActive.store(c.active ? 1 : 0);
    tipTellsCount.store(c.tellsCount ? 1 : 0);
    NotesTimeParts earlier = Posted(2026, 6, 1, 7, 0);
    if (c.firstCount != 0) CountNewMails(c.firstCount, "Earlier Sender", &earlier);
    CountNewMails(c.count, c.sender, &c.posted);
    DispatchPosted();

    ASSERT_FALSE(w32::NotifyCalls().empty());
    const w32::NotifyRecord& last = w32::NotifyCalls().back();
    ExpectIconRecord(last, NIM_MODIFY, trayState.window, NIF_ICON | NIF_TIP | NIF_SHOWTIP, 0,
                     w32::IconHandle(c.image), c.tip);
    EXPECT_EQ(newMailCount.load(), c.firstCount + c.count);
    EXPECT_TRUE(w32::BrokenRules().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, TrayNews,
    testing::Values(
        NewsCase{"OneMail", 0, 1, "Jane Roe", Posted(2026, 6, 1, 8, 42), true, true,
                 "Notes mail notifier \x97 1 new mail, from Jane Roe at 10:42", 103},
        NewsCase{"ThreeInTwoPolls", 2, 1, "Jane Roe", Posted(2026, 6, 1, 8, 42), true, true,
                 "Notes mail notifier \x97 3 new mails, the last from Jane Roe at 10:42", 103},
        NewsCase{"SentYesterday", 0, 2, "Jane Roe", Posted(2026, 5, 31, 8, 42), true, true,
                 "Notes mail notifier \x97 2 new mails, the last from Jane Roe at 31.05.2026 "
                 "10:42",
                 103},
        NewsCase{"NoSenderRead", 0, 1, nullptr, Posted(2026, 6, 1, 8, 42), true, true,
                 "Notes mail notifier \x97 1 new mail", 103},
        NewsCase{"ALongNameIsCutToTheTip", 0, 1,
                 "Jane Roe of the Department of Very Long Names and Even Longer Titles, "
                 "Regional Office North, Building Seven",
                 Posted(2026, 6, 1, 8, 42), true, true,
                 /* 127 characters: the field's 128 with the terminator */
                 "Notes mail notifier \x97 1 new mail, from Jane Roe of the Department of Very "
                 "Long Names and Even Longer Titles, Regional\x85 at 10:42",
                 103},
        NewsCase{"MoreThanTheTipCounts", 700, MailCountRead, "Jane Roe", Posted(2026, 6, 1, 8, 42),
                 true, true,
                 "Notes mail notifier \x97 999+ new mails, the last from Jane Roe at 10:42", 103},
        NewsCase{"CountLeftOutOfTheTip", 0, 3, "Jane Roe", Posted(2026, 6, 1, 8, 42), true, false,
                 "Notes mail notifier", 103},
        NewsCase{"NoticesOff", 0, 1, "Jane Roe", Posted(2026, 6, 1, 8, 42), false, true,
                 "Notes mail notifier \x97 notices are off", 102}),
    CaseName());

/* Looking at the mails (a notice's mail opened, or the mail client from the
 * menu) takes the count away, and the icon is the plain envelope again. */
TEST_F(Tray, LookingTakesTheCountAway) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    NotesTimeParts posted = Posted(2026, 6, 1, 8, 42);
    CountNewMails(2, "Jane Roe", &posted);
    DispatchPosted();
    NewMailsLookedAt();
    DispatchPosted();
    EXPECT_EQ(newMailCount.load(), 0u);
    ExpectIconRecord(w32::NotifyCalls().back(), NIM_MODIFY, trayState.window,
                     NIF_ICON | NIF_TIP | NIF_SHOWTIP, 0, trayState.activeIcon,
                     "Notes mail notifier");

    CountNewMails(1, "Jane Roe", &posted);
    DispatchPosted();
    w32::AddFile("C:\\Program Files\\Notes mail notifier\\notes.exe");
    trayState.menuOpen = 1;
    Send(WM_COMMAND, IDM_TRAY_OPEN_MAIL, 0);
    DispatchPosted();
    EXPECT_EQ(w32::Processes().size(), 1u) << "the mail client started";
    EXPECT_EQ(newMailCount.load(), 0u);
    ExpectIconRecord(w32::NotifyCalls().back(), NIM_MODIFY, trayState.window,
                     NIF_ICON | NIF_TIP | NIF_SHOWTIP, 0, trayState.activeIcon,
                     "Notes mail notifier");

    size_t calls = w32::NotifyCalls().size();
    NewMailsLookedAt(); /* nothing waiting: nothing to change */
    DispatchPosted();
    EXPECT_EQ(w32::NotifyCalls().size(), calls);
}

/* With other mail files watched, the tip adds a line for each that has
 * mail waiting, as many as fit whole in the shell's 128 characters; with
 * only the user's own, nothing changes. */
TEST_F(Tray, TheTipListsEachMailFileWithMailWaiting) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    static NotifierSettings settings;
    settings = DefaultSettings();
    snprintf(settings.others[0].label, sizeof settings.others[0].label, "%s", "Help desk");
    snprintf(settings.others[0].file, sizeof settings.others[0].file, "%s", "desk.nsf");
    snprintf(settings.others[3].label, sizeof settings.others[3].label, "%s", "Sales");
    snprintf(settings.others[3].file, sizeof settings.others[3].file, "%s", "sales.nsf");
    NameMailboxes(&settings);
    DispatchPosted();
    NotesTimeParts posted = Posted(2026, 6, 1, 8, 42);
    CountNewMails(2, "Jane Roe", &posted, 0);
    CountNewMails(1, "Bob", &posted, 1);
    DispatchPosted();
    EXPECT_EQ(std::string(w32::NotifyCalls().back().data.szTip),
              "Notes mail notifier \x97 3 new mails, the last from Bob at 8:42 AM\nMy mail: 2\n"
              "Help desk: 1")
        << "Sales has none waiting";
    EXPECT_EQ(WaitingNewMailsIn(0), 2u);
    EXPECT_EQ(WaitingNewMailsIn(1), 1u);
    EXPECT_EQ(WaitingNewMailsIn(4), 0u);
    EXPECT_STREQ(MailboxLabel(4), "Sales");

    /* Looked at: every mail file's count goes. */
    NewMailsLookedAt();
    DispatchPosted();
    EXPECT_EQ(WaitingNewMailsIn(1), 0u);

    /* Only the user's own again: no labels, and the tip as it always was. */
    settings = DefaultSettings();
    NameMailboxes(&settings);
    DispatchPosted();
    CountNewMails(1, "Bob", &posted, 0);
    DispatchPosted();
    EXPECT_EQ(std::string(w32::NotifyCalls().back().data.szTip),
              "Notes mail notifier \x97 1 new mail, from Bob at 8:42 AM");
    EXPECT_STREQ(MailboxLabel(0), "");
}

/* A shell that restarts shows the icon as it was: mail still waiting. */
TEST_F(Tray, ShellRestartKeepsTheWaitingMail) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    NotesTimeParts posted = Posted(2026, 6, 1, 8, 42);
    CountNewMails(1, "Jane Roe", &posted);
    DispatchPosted();
    w32::EndShell();
    Send(TaskbarCreated(), 0, 0);
    const w32::NotifyRecord& added = w32::NotifyCalls().back();
    EXPECT_EQ(added.message, (DWORD)NIM_ADD);
    EXPECT_EQ(added.data.hIcon, trayState.waitingIcon);
    EXPECT_EQ(std::string(added.data.szTip),
              "Notes mail notifier \x97 1 new mail, from Jane Roe at 8:42 AM");
}

/* ---- the shell restarting ------------------------------------------------ */

TEST_F(Tray, ShellRestartAddsTheIconWithTheCurrentImage) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    UINT taskbarCreated = TaskbarCreated();
    ASSERT_NE(taskbarCreated, 0u);

    LeftClick(); /* now inactive */
    w32::EndShell();
    Send(taskbarCreated, 0, 0);
    LeftClick(); /* active again */
    w32::EndShell();
    Send(taskbarCreated, 0, 0);

    ASSERT_EQ(w32::NotifyCalls().size(), 5u);
    ExpectIconRecord(w32::NotifyCalls()[2], NIM_ADD, trayState.window, 0x87, 0x8077,
                     trayState.inactiveIcon, OffTip);
    ExpectIconRecord(w32::NotifyCalls()[4], NIM_ADD, trayState.window, 0x87, 0x8077,
                     trayState.activeIcon, "Notes mail notifier");
    EXPECT_TRUE(w32::MessageBoxes().empty());
}

TEST_F(Tray, ShellRestartAfterQuitLeavesTheIconAway) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    trayState.menuOpen = 1;
    Send(WM_COMMAND, 40004, 0);
    Send(TaskbarCreated(), 0, 0);
    EXPECT_EQ(w32::NotifyCalls().size(), 1u) << "the icon is not put back on the way out";
}

TEST_F(Tray, WithoutTheRestartMessageNullMessagesAddNothing) {
    w32::FailCall("RegisterWindowMessageA", 1);
    ASSERT_NO_FATAL_FAILURE(StartTray());
    Send(0, 0, 0); /* WM_NULL, what a failed registration would return */
    EXPECT_EQ(w32::NotifyCalls().size(), 1u);
}

/* ---- Quit ---------------------------------------------------------------- */

/* Quit asks the main thread, which closes what is open and takes the icon
 * away once the quit is sure; the tray window stays as it is (minimised, a
 * hidden window would show as a stray button with its internal name). */
TEST_F(Tray, QuitAsksTheMainThreadAndLeavesTheIconToIt) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    RequestQuit(trayState.window);

    EXPECT_EQ(quitRequested.load(), 1);
    EXPECT_EQ(w32::NotifyCalls().size(), 1u) << "only the icon's addition";
    EXPECT_TRUE(w32::MessageBoxes().empty());
    ASSERT_EQ(w32::Windows().size(), 1u);
    EXPECT_FALSE(w32::Windows()[0].minimised);
    EXPECT_FALSE(w32::Windows()[0].destroyed);
}

/* The frame's word at the end of the program takes the icon away, with Quit
 * already set, so that a restarting shell does not bring it back. */
TEST_F(Tray, QuitSetsTheFlagBeforeTheIconGoes) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    RequestQuit(trayState.window);
    HideTrayIcon();
    ASSERT_EQ(w32::NotifyCalls().size(), 2u);
    ExpectIconRecord(w32::NotifyCalls()[1], NIM_DELETE, trayState.window, NIF_ICON, 0,
                     trayState.inactiveIcon, "");
    ASSERT_EQ(quitFlagAtNotify.size(), 2u);
    EXPECT_EQ(quitFlagAtNotify[0], 0) << "adding the icon";
    EXPECT_EQ(quitFlagAtNotify[1], 1) << "removing it";
}

TEST_F(Tray, FailedRemovalIsShown) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    RequestQuit(trayState.window);
    w32::FailCall("Shell_NotifyIconA", 1);
    HideTrayIcon();

    ASSERT_EQ(w32::MessageBoxes().size(), 1u);
    const w32::MessageBoxRecord& box = w32::MessageBoxes()[0];
    EXPECT_EQ(box.text, "Error in delete Shell_NotifyIcon");
    EXPECT_EQ(box.caption, "Error");
    EXPECT_EQ(box.owner, nullptr);
    EXPECT_EQ(box.type, (UINT)(MB_OK | MB_ICONERROR));
    EXPECT_EQ(quitRequested.load(), 1);
}

/* ---- the window procedure's result --------------------------------------- */

TEST_F(Tray, EveryMessageEndsInDefWindowProc) {
    ASSERT_NO_FATAL_FAILURE(StartTray());
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };
    const Message messages[] = {
        {WM_KILLFOCUS, 0, 0},
        {WM_COMMAND, 40001, 0},
        {TrayCallbackMessage, 0, WM_LBUTTONDOWN},
        {TrayCallbackMessage, 0, WM_RBUTTONDOWN},
        {TrayCallbackMessage, 0, WM_MOUSEMOVE},
        {TaskbarCreated(), 0, 0},
        {WM_MOUSEMOVE, 7, 9},
    };
    for (const Message& m : messages) {
        SCOPED_TRACE(m.message);
        trayState.menuOpen = 1;
        LRESULT expected = DefWindowProcA(trayState.window, m.message, m.wParam, m.lParam);
        std::vector<std::string> expectedArgs = w32::Calls().back().args;
        LRESULT result = Send(m.message, m.wParam, m.lParam);
        EXPECT_EQ(result, expected);
        ASSERT_EQ(w32::Calls().back().name, "DefWindowProcA")
            << "the last call, after the handling";
        EXPECT_EQ(w32::Calls().back().args, expectedArgs) << "the same four values";
    }
}

/* ---- new mail as a Windows notification ------------------------------------- */

/* The notification says who wrote, about what and how many more came, under
 * "You have a new mail", with the envelope as its large icon; Windows holds
 * it in quiet time, and its sound follows the setting. A click on it asks
 * the main thread for the mail. */
TEST_F(Tray, NewMailAsAWindowsNotificationAndItsClick) {
    StartTray();
    struct Case {
        const char* name;
        std::string sender, subject;
        uint32_t waiting;
        int sound;
        std::string text;
    } cases[] = {
        {"OneMail", "Ann Lee", "Figures", 1, 1, "From: Ann Lee\nSubject: Figures"},
        {"ThreeMailsQuietly", "Ann Lee", "Figures", 3, 0,
         "From: Ann Lee\nSubject: Figures\nand 2 more new mails"},
        {"ALongSubject", "Ann Lee", std::string(400, 's'), 1, 1,
         "From: Ann Lee\nSubject: " + std::string(255 - 23, 's')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        size_t before = w32::NotifyCalls().size();
        ShowMailBalloon(c.sender.c_str(), c.subject.c_str(), c.waiting, c.sound);
        DispatchPosted();
        ASSERT_EQ(w32::NotifyCalls().size(), before + 1);
        const w32::NotifyRecord& call = w32::NotifyCalls().back();
        EXPECT_EQ(call.message, (DWORD)NIM_MODIFY);
        EXPECT_EQ(call.data.uFlags, (UINT)NIF_INFO);
        EXPECT_STREQ(call.data.szInfoTitle, "You have a new mail");
        EXPECT_EQ(std::string(call.data.szInfo), c.text);
        EXPECT_EQ(call.data.dwInfoFlags,
                  (DWORD)(NIIF_USER | NIIF_LARGE_ICON | NIIF_RESPECT_QUIET_TIME |
                          (c.sound ? 0 : NIIF_NOSOUND)));
        EXPECT_NE(call.data.hBalloonIcon, nullptr);
    }
    EXPECT_EQ(mailViewRequested.load(), 0);
    Event(NIN_BALLOONUSERCLICK);
    EXPECT_EQ(mailViewRequested.load(), 1) << "the click asks for the mail";
    mailViewRequested.store(0);
}

} // namespace
