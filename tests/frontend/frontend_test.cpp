// The menu, the processes and the program's start, run whole in process
// under the scripted host.
#include <gtest/gtest.h>

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "services/display.h"
#include "tests/support/harness.h"

namespace {

// The index is the screen row, counted from 0. The prompt follows on row 14, directly after these
// 14 rows, so a row added here moves the row numbers written out in the tests below.
const std::vector<std::string> MenuRows = {
    "Thank you for using Cerevane - by Tavisham.",
    "",
    "While in session:",
    "                 Press the spacebar to get next command.",
    "                 Press the F1 key to exit to menu.",
    "Menu:",
    "     1 = Out-Create\\Create Process",
    "     2 = Desire Discovery Process",
    "     3 = Reality Centering Process",
    "     4 = Track History Recognition Process",
    "     5 = Exteriorization Process",
    "     6 = Interiorization Process",
    "     7 = Belief System Stripping Process",
    "     X = Exit",
};
// Runs parallel to MenuRows and needs as many entries, since ExpectMenuWaiting indexes both with
// the same i. The blank row 1 has no text to take a colour from and is expected to give -1.
const int MenuColors[] = {1, -1, 7, 7, 7, 2, 2, 2, 2, 2, 2, 2, 2, 2};

class Program : public ::testing::Test {
protected:
    // The member dir_ is constructed before SetUp runs, so the directory exists when the picture
    // is written. Tests that need another picture replace or remove this one.
    void SetUp() override { WriteTinyPicture(); }
    TempDirectory dir_;
};

// The screen shows the menu, waiting at an empty prompt.
void ExpectMenuWaiting() {
    // An ASSERT in a helper returns from the helper only: the remaining checks are skipped, but
    // the calling test goes on.
    ASSERT_EQ(Display.Mode, 12);
    for (size_t i = 0; i < MenuRows.size(); ++i) {
        EXPECT_EQ(Row(static_cast<int>(i)), MenuRows[i]) << ScreenText();
        EXPECT_EQ(RowColor(static_cast<int>(i)), MenuColors[i]) << "row " << i;
    }
    EXPECT_EQ(Row(14), "Enter menu choice:") << ScreenText();
    EXPECT_EQ(RowColor(14), 4);
    EXPECT_EQ(Row(15), "");
    EXPECT_EQ(Display.CursorRow, 14);
    // The prompt is 18 characters long, so column 18, counted from 0, is the place right behind it
    // where typing starts.
    EXPECT_EQ(Display.CursorCol, 18);
}

struct Screen {
    int Color;
    std::vector<std::string> Lines;
};

// Lines are expected from row 0 on, all in the one colour. The row below the last line must be
// empty, which catches text left over from a longer screen before it.
void ExpectScreen(const Screen& s) {
    for (size_t i = 0; i < s.Lines.size(); ++i) {
        EXPECT_EQ(Row(static_cast<int>(i)), s.Lines[i]) << ScreenText();
        EXPECT_EQ(RowColor(static_cast<int>(i)), s.Color);
    }
    EXPECT_EQ(Row(static_cast<int>(s.Lines.size())), "") << ScreenText();
    EXPECT_EQ(Display.Mode, 12);
}

TEST_F(Program, StartsWithTheSplashPictureThenShowsTheMenu) {
    // With no keys scripted the run stops while the program waits at the prompt, so Ended is false
    // and the screen can be examined as it stands.
    const RunResult run = RunWithScript({});
    EXPECT_FALSE(run.Ended);
    EXPECT_EQ(ScriptedBeeps(), 2);
    EXPECT_EQ(ScriptedLastFrame().Pixels[0], 32);   // the one block of mid grey
    ExpectMenuWaiting();
}

TEST_F(Program, XEndsWithGoodbyeUnderTheMenu) {
    // Either case is taken, and blanks around the letter are dropped.
    for (const char* line : {"x\r", "X\r", "  x \r"}) {
        const RunResult run = RunWithScript({Typed(line)});
        EXPECT_TRUE(run.Ended) << line;
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(Row(15), "Goodbye.");
        EXPECT_EQ(RowColor(15), 1);
        // The menu's first row is still there, so the farewell was written below the menu without
        // clearing the screen.
        EXPECT_EQ(Row(0), MenuRows[0]);
        EXPECT_EQ(Display.Mode, 12);
    }
}

TEST_F(Program, AnyOtherLineDrawsTheMenuAgain) {
    // The choice is compared as text, not as a number: "01" and "1.0" do not start process 1.
    // Blanks inside a line count too, so "1 2" is no choice either.
    for (const char* line : {"Exit\r", "xx\r", "q\r", "8\r", "0\r", "9\r", "\r", "01\r", "1.0\r", "1 2\r"}) {
        const RunResult run = RunWithScript({Typed(line)});
        EXPECT_FALSE(run.Ended);
        EXPECT_EQ(ScriptedWaits(), 2) << line;   // the prompt, then the prompt of the new menu
        ExpectMenuWaiting();
    }
}

TEST_F(Program, ACommaAsksToRedoBelowTheMenuWithoutRedrawingIt) {
    // Row 14 still shows the refused line, and the new prompt stands on row 17. A redrawn menu
    // would have an empty prompt on row 14 and nothing on row 16.
    RunWithScript({Typed("1,2\r")});
    EXPECT_EQ(Row(14), "Enter menu choice:1,2");
    EXPECT_EQ(Row(15), "");
    EXPECT_EQ(Row(16), "Redo from start");
    EXPECT_EQ(Row(17), "Enter menu choice:");
    EXPECT_EQ(RowColor(16), 4);
}

TEST_F(Program, AProcessCyclesThroughItsStepsWithTheSpaceBar) {
    const Screen is{3, {"Consider something that IS."}};
    const Screen isNot{5, {"Consider something that IS NOT."}};
    const Screen was{6, {"Consider something that WAS but no longer IS."}};
    const std::vector<Screen> cycle = {is, isNot, was, is, isNot};
    std::vector<ScriptBurst> script = {Typed("3\r")};
    // The program is run afresh in each pass with one more space than before, so pass i sees the
    // screen after i spaces. Pass 3 is back at the first screen, and pass 4 shows that the cycle
    // goes on from there.
    for (size_t i = 0; i < cycle.size(); ++i) {
        RunWithScript(script);
        SCOPED_TRACE(i);
        ExpectScreen(cycle[i]);
        script.push_back(Typed(" "));
    }
}

TEST_F(Program, ProcessSixAlternatesAndProcessFiveRepeatsALine) {
    RunWithScript({Typed("6\r"), Typed(" ")});
    ExpectScreen({5, {"Close your eyes and get an idea of", "what it would be like to be inside",
                      "of that object, then return."}});
    // Going from three lines back to one also tests clearing: ExpectScreen wants row 1 empty,
    // where the longer screen had its second line.
    RunWithScript({Typed("6\r"), Typed(" "), Typed(" ")});
    ExpectScreen({3, {"Pick an object in the room."}});
    RunWithScript({Typed("5\r"), Typed(" ")});
    ExpectScreen({5, {"Notice something else you are", "NOT inside of."}});
}

TEST_F(Program, KeysOtherThanSpaceDoNothingInAProcess) {
    // The literal is split after \x1b because a hex escape takes all hex digits that follow, and
    // would swallow the 1. Enter, "1" and "x" mean something at the menu prompt, and Ctrl-C ends
    // the program there, but here the first screen must stay.
    RunWithScript({Typed("7\r"), Typed("a\r\x1b" "1x"),
                   Pressed({ScanKey(ScanUp), ScanKey(ScanHome), ScanKey(0x3C), CtrlBreakKey, CharKey(CtrlC)})});
    ExpectScreen({3, {"Consider something you believe is TRUE."}});
}

TEST_F(Program, SpacesTypedAheadWhileDrawingAdvanceAsManySteps) {
    // Three spaces arrive while the first screen of process 1 is drawn.
    RunWithScript({Typed("1\r"), Pressed({CharKey(' '), CharKey(' '), CharKey(' ')}, 3)});
    ExpectScreen({3, {"Consider something you can easily", "live without and do away with."}});
    RunWithScript({Typed("2\r"), Pressed({CharKey(' '), CharKey(' ')}, 3)});
    ExpectScreen({6, {"Consider something that does NOT", "matter to you whether or not it happens."}});
}

TEST_F(Program, F1LeavesAProcessForTheMenuAndTheProcessStartsAfresh) {
    RunWithScript({Typed("4\r"), Typed(" "), F1Pressed()});
    ExpectMenuWaiting();
    // One space had moved process 4 on before F1. Entered again it shows its first screen, so the
    // step reached is not kept.
    RunWithScript({Typed("4\r"), Typed(" "), F1Pressed(), Typed("4\r")});
    ExpectScreen({3, {"Remember something that happend RECENTLY."}});
}

TEST_F(Program, F1WhileAProcessIsDrawnLeavesAtTheNextCheckPoint) {
    for (int polls : {1, 2, 3, 4}) {
        RunWithScript({Typed("5\r"), F1Pressed(polls)});
        SCOPED_TRACE(polls);
        ExpectMenuWaiting();
    }
}

TEST_F(Program, F1AtThePromptIsNotEchoedAndActsAfterEnter) {
    // F1 is remembered while the line is read. Once Enter completes the line, the menu comes back
    // instead of "x" being carried out.
    RunWithScript({Typed("x"), F1Pressed(), Typed("\r")});
    ExpectMenuWaiting();   // "x" did not end the program
    // Without Enter the "x" still stands alone at the prompt: F1 has added no character and has
    // not yet redrawn the menu.
    RunWithScript({Typed("x"), F1Pressed()});
    EXPECT_EQ(Row(14), "Enter menu choice:x");
}

TEST_F(Program, F1UpToTheLastCheckPointAfterXStillLeadsBackToTheMenu) {
    // F1 arrives at each poll after "x" and Enter in turn: wherever it
    // comes before the program's end, "Goodbye." included, the menu follows.
    int delivered = 0;
    for (int polls = 1; polls <= 12; ++polls) {
        // The "7" behind F1 shows that the menu which follows really takes a choice, and is not
        // merely drawn.
        const RunResult run = RunWithScript({Typed("x\r"), F1Pressed(polls), Typed("7\r")});
        SCOPED_TRACE(polls);
        // Three bursts are scripted. Two left means that only "x" and Enter were used, so this
        // value of polls lies beyond the program's end.
        if (ScriptedBurstsLeft() == 2) {   // the program ended before the F1 came
            EXPECT_TRUE(run.Ended);
            continue;
        }
        ++delivered;
        EXPECT_FALSE(run.Ended);
        ExpectScreen({3, {"Consider something you believe is TRUE."}});
    }
    // Without this the loop would also pass if F1 came too late in all twelve runs.
    EXPECT_GE(delivered, 4);
}

TEST_F(Program, AHostThatCanSendNoMoreKeysEndsTheProgramAsTerminateDoes) {
    for (const char* typed : {"", "3\r"}) {
        LoadScript({Typed(typed)});
        ScriptEndsInHangUp();
        const int code = RunProgram();
        SCOPED_TRACE(typed);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Display.Mode, 12);   // the last screen stays
    }
    // Checks the screen of the second pass, where "3" had started a process before the keys ran
    // out.
    EXPECT_EQ(Row(0), "Consider something that IS.");
}

TEST_F(Program, BreakAtThePromptEndsTheProgram) {
    // The "3" is never entered, so no process starts. The "k" is the key that the closing message
    // waits for.
    const RunResult run = RunWithScript({Typed("3"), Pressed({CharKey(CtrlC)}), Typed("k")});
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(Row(14), "Enter menu choice:3*Break*");
    EXPECT_EQ(Row(15), "Hit any key to return to system");
}

// Many returns to the menu leave the program as after the first; run on a
// small stack, so that returns that nested calls would overflow it.
void* ManyReturns(void* result) {
    // The script holds 3000 rounds of choice, space and F1, then "X" and Enter: 9001 bursts in one
    // run.
    std::vector<ScriptBurst> script;
    for (int i = 0; i < 3000; ++i) {
        script.push_back(Typed(i % 2 ? "2\r" : "6\r"));
        script.push_back(Typed(" "));
        script.push_back(F1Pressed());
    }
    script.push_back(Typed("X\r"));
    *static_cast<RunResult*>(result) = RunWithScript(std::move(script));
    return nullptr;
}

TEST_F(Program, ReturningToTheMenuThousandsOfTimesUsesNoMoreStackOrState) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // The stack is 262144 bytes. If a return to the menu left as little as 88 bytes behind, 3000
    // of them would need 264000 and overflow it.
    pthread_attr_setstacksize(&attr, 256 * 1024);
    RunResult run;
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, ManyReturns, &run), 0);
    // The thread writes its result into run, which lives in this function, so it must have
    // finished before run is read or goes out of scope.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(Row(15), "Goodbye.");
    EXPECT_EQ(Row(14), "Enter menu choice:X");
}

TEST_F(Program, APictureThatIsNotAcceptedEndsQuietlyBeforeTheMenu) {
    struct Case {
        const char* Name;
        std::vector<unsigned char> Bytes;
    };
    const Case cases[] = {
        {"not a picture", {'G', 'I', 'F', '8'}},
        {"SOI then garbage", {0xFF, 0xD8, 0x12, 0x34, 0x56}},
    };
    for (const Case& c : cases) {
        WriteFile("kfxdata.qwt", c.Bytes);
        const RunResult run = RunWithScript({});
        EXPECT_TRUE(run.Ended) << c.Name;
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(Display.Mode, 0);
        // No beep and mode 0 show that the picture was refused before the display phase, unlike
        // one that lacks only its EOI, which is drawn first.
        EXPECT_EQ(ScriptedBeeps(), 0);
        EXPECT_EQ(ScreenText().find("Menu"), std::string::npos);
    }
}

TEST_F(Program, AMissingPictureIsCreatedEmptyAndEndsTheProgram) {
    ASSERT_EQ(remove("kfxdata.qwt"), 0);
    const RunResult run = RunWithScript({});
    EXPECT_TRUE(run.Ended);
    EXPECT_EQ(run.ExitCode, 0);
    // The word struct is needed here because stat is also the name of the function called below.
    struct stat st {};
    ASSERT_EQ(stat("kfxdata.qwt", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    EXPECT_EQ(Display.Mode, 0);
    EXPECT_EQ(Display.Rows, 25);
    for (int r = 0; r < 25; ++r) EXPECT_EQ(Row(r), "");
}

// The one line main prints once the terminal is the user's again: what
// was wrong with the picture, and where.
TEST_F(Program, AStartWithoutTheMenuLeavesOneLineSayingWhatAndWhere) {
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    const std::string where = std::string("kfxdata.qwt in ") + cwd;
    // The tiny picture: SOF0 at byte 90, EOI in its last two bytes.
    std::vector<unsigned char> progressive = ReadBinaryFile("kfxdata.qwt"), noEnd = progressive;
    // Reported positions count from 1: byte 90 is index 89, the marker's 0xFF, and the code after
    // it at index 90 changes from SOF0 to SOF2.
    progressive[89 + 1] = 0xC2;
    // Turns the closing 0xFF 0xD9 into 0xFF 0xD8, an SOI. Its 0xFF is at index size - 2, which the
    // report counts as byte size - 1.
    noEnd.back() = 0xD8;
    struct Case {
        const char* Name;
        // Tells a file that is not there from one of no bytes. Both end up empty, but only the
        // first is reported as created now.
        bool Missing;
        std::vector<unsigned char> Bytes;
        std::string Report;
    };
    const Case cases[] = {
        {"missing", true, {}, where + " is empty (created now); put the splash picture there"},
        {"empty", false, {}, where + " is empty; put the splash picture there"},
        {"progressive", false, progressive,
         where + " is not a picture this program shows (status 4: no SOF0 segment directly after the last DQT "
                 "segment: found SOF2 (progressive) at byte 90); re-encode as baseline grey, e.g. cjpeg -grayscale "
                 "-baseline"},
        {"no end of image", false, noEnd,
         where + " was drawn, but is not a whole picture (status 8: the picture was decoded and drawn, but the two "
                 "bytes after the scan data are not the EOI marker 0xFF 0xD9: found SOI at byte " +
             std::to_string(noEnd.size() - 1) + ")"},
    };
    for (const Case& c : cases) {
        remove("kfxdata.qwt");
        if (!c.Missing) WriteFile("kfxdata.qwt", c.Bytes);
        const RunResult run = RunWithScript({});
        EXPECT_TRUE(run.Ended) << c.Name;
        EXPECT_EQ(run.ExitCode, 0);
        EXPECT_EQ(EndReport(), c.Report) << c.Name;
    }
    // A folder's name reaches the terminal with its control characters and
    // bytes that are no UTF-8 written out, its other characters as they are.
    const std::string folder = std::string("b\xc3\xa4" "d\x1b[2J\x9b\xc2\x9b" "\xf8\x80\x80\xff\xbf\xbf" "name\xe2\x82\xac");
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chdir(folder.c_str()), 0);
    RunWithScript({});
    // The a-umlaut and the euro sign stay. The bytes 0xC2 0x9B are well-formed UTF-8 but encode a
    // control character, so both are written out, as are the lone 0x9B and the bytes from 0xF8 to
    // the last 0xBF.
    EXPECT_EQ(EndReport(), "kfxdata.qwt in " + std::string(cwd) + "/b\xc3\xa4" "d\\x1B[2J\\x9B\\xC2\\x9B\\xF8\\x80\\x80\\xFF\\xBF\\xBFname\xe2\x82\xac" +
                                 " is empty (created now); put the splash picture there");
    // Back to the first directory, where the last case left a picture without its EOI; the tiny
    // picture replaces it.
    ASSERT_EQ(chdir(".."), 0);
    // A picture shown in full leaves nothing to say, whatever comes after.
    WriteTinyPicture();
    RunWithScript({Typed("x\r")});
    EXPECT_EQ(EndReport(), "");
}

}  // namespace
