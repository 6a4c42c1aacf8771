// The console and device services, driven through the scripted host.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <ostream>
#include <string>
#include <tuple>
#include <type_traits>
#include <vector>

#include "services/display.h"
#include "services/internal.h"
#include "services/services.h"
#include "tests/support/harness.h"

namespace {

// Hosts and the program see the display read only; only the services,
// through WritableDisplay, change it.
static_assert(std::is_const_v<std::remove_reference_t<decltype(Display)>>);

// Each test starts from reset services, an empty script and the cleared screen of mode 12, which
// has 30 rows of 80 characters. A test that needs keys loads its own script over the empty one.
class Services : public ::testing::Test {
protected:
    void SetUp() override {
        ResetServices();
        LoadScript({});
        SetScreenMode(12);
    }
};

// Runs body and reports whether it ended the program, and how.
template <typename Body>
bool EndsProgram(Body body, int* exitCode = nullptr) {
    // A body that returns leaves exitCode untouched, so callers preset it to -1 to tell "not set"
    // from an exit code of 0. An exception of an unrelated type, such as HandlerRan, passes
    // through and fails the test instead of counting as an ended program.
    try {
        body();
    } catch (const ProgramEnded& end) {
        if (exitCode) *exitCode = end.ExitCode;
        return true;
    }
    return false;
}

// ---- placing, wrapping, scrolling ----

TEST_F(Services, PrintLineWritesAtTheCursorAndMovesToTheNextRow) {
    SetColor(3);
    PrintLine("abc");
    // An empty text still ends its row, so row 1 stays blank and "d" lands on row 2.
    PrintLine("");
    PrintLine("d");
    EXPECT_EQ(Row(0), "abc");
    EXPECT_EQ(RowColor(0), 3);
    EXPECT_EQ(Row(1), "");
    EXPECT_EQ(Row(2), "d");
    EXPECT_EQ(Display.CursorRow, 3);
    EXPECT_EQ(Display.CursorCol, 0);
}

TEST_F(Services, TextThatDoesNotFitTheRestOfTheRowStartsOnTheNext) {
    // The text moves down whole: row 0 stays empty although ten of the eleven characters would
    // have fitted there.
    WritableDisplay.CursorCol = 70;
    PrintLine("0123456789A");   // 11 characters, 10 columns left
    EXPECT_EQ(Row(0), "");
    EXPECT_EQ(Row(1), "0123456789A");

    WritableDisplay.CursorRow = 5;
    WritableDisplay.CursorCol = 70;
    PrintLine("0123456789");    // fits exactly
    EXPECT_EQ(Row(5), std::string(70, ' ') + "0123456789");
    EXPECT_EQ(Display.CursorRow, 6);
}

TEST_F(Services, LongTextWrapsAndAFullRowAddsNoEmptyRow) {
    const std::string hundred(100, 'w');
    PrintLine(hundred);
    EXPECT_EQ(Row(0), std::string(80, 'w'));
    EXPECT_EQ(Row(1), std::string(20, 'w'));
    EXPECT_EQ(Display.CursorRow, 2);

    // The 80th character already fills the row, so the wrap behind it and the line end together
    // may move the cursor down just once, from row 2 to row 3.
    PrintLine(std::string(80, 'e'));
    EXPECT_EQ(Row(2), std::string(80, 'e'));
    EXPECT_EQ(Display.CursorRow, 3);   // not 4
}

TEST_F(Services, ARowBelowTheSecondToLastScrollsTheTextRowsButNotTheLast) {
    // The mark is stored straight into the cell because printed text scrolls before it reaches row
    // 29. If scrolling took the last row along, the mark would turn up on row 28.
    WritableDisplay.Cell(29, 0).Char = '#';
    // L0 to L28 fill rows 0 to 28. The line ends of L28, L29 and L30 scroll once each, so L0, L1
    // and L2 are lost and the cursor stays on row 28.
    for (int i = 0; i < 31; ++i) PrintLine("L" + std::to_string(i));
    // 29 text rows: after 31 lines, L2..L30 occupied rows 0..28 and the
    // last line end scrolled once more.
    EXPECT_EQ(Row(0), "L3");
    EXPECT_EQ(Row(27), "L30");
    EXPECT_EQ(Row(28), "");
    EXPECT_EQ(Display.CursorRow, 28);
    EXPECT_EQ(Row(29), "#");
}

// ---- screen modes ----

TEST_F(Services, AModeChangeClearsRestoresThePaletteAndHomesTheCursor) {
    PrintLine("text");
    SetScreenMode(13);
    // Entry 1 is set to a value unlike its standard one, so that both the call that must keep it
    // and the mode change that must restore it can be told apart.
    SetPaletteEntry(1, 63, 63, 63);
    PlotPixel(5, 5, 1);
    EXPECT_EQ(Display.Pixels[5 * 320 + 5], 1);

    SetScreenMode(13);   // already shown: nothing changes
    EXPECT_EQ(Display.Pixels[5 * 320 + 5], 1);
    EXPECT_EQ(Display.Palette[1].Red, 63);

    SetScreenMode(0);
    EXPECT_EQ(Display.Mode, 0);
    EXPECT_EQ(Display.Rows, 25);
    EXPECT_EQ(Display.Palette[1].Red, StandardPalette()[1].Red);
    EXPECT_EQ(Display.CursorRow, 0);
    EXPECT_EQ(Row(0), "");
    SetTextSize(80, 25);

    // The standard palette: EGA colours, then the grey scale.
    EXPECT_EQ(StandardPalette()[6].Green, 21);
    // Entry 6 is the odd one of the EGA colours, a brown with its green at 21. Entry 31 is the
    // white end of the grey scale, and 32 and 40 are the full blue and full red that follow it.
    EXPECT_EQ(StandardPalette()[31].Blue, 63);
    EXPECT_EQ(StandardPalette()[32].Blue, 63);
    EXPECT_EQ(StandardPalette()[40].Red, 63);
}

TEST_F(Services, PlotPixelOutsideTheScreenDrawsNothing) {
    SetScreenMode(13);
    const auto before = Display.Pixels;
    // Both coordinates have to be checked, not just the resulting index: (320, 0) would give index
    // 320, the first pixel of row 1, and (32767, 5) would give 34367, also inside the 64000
    // pixels. (0, 200) gives 64000, one past the last.
    for (auto [x, y] : std::vector<std::pair<int16_t, int16_t>>{{320, 0}, {0, 200}, {-1, 0}, {0, -1}, {32767, 5}})
        PlotPixel(x, y, 15);
    EXPECT_EQ(Display.Pixels, before);
    PlotPixel(319, 199, 15);
    EXPECT_EQ(Display.Pixels[199 * 320 + 319], 15);
}

TEST_F(Services, PlotPixelsIsPlotPixelForEveryPixelOfTheRectangle) {
    // The rectangles lie inside, across each kind of edge, wholly outside, at the limits of
    // int16_t, and have no or negative extent. A clipped one must still step through the colours
    // by its full width: for {-3, -2, 8, 8} the screen's pixel (0, 0) takes colour number 2 * 8 +
    // 3 = 19, whose value is 19 * 7 + 1 = 134.
    const struct {
        int16_t X, Y, Width, Height;
    } cases[] = {
        {0, 0, 8, 8},         {312, 192, 8, 8},    {316, 10, 8, 3},    {-3, -2, 8, 8},  {100, 198, 5, 4},
        {320, 0, 8, 8},       {0, 200, 8, 8},      {-8, 5, 8, 8},      {5, -8, 8, 8},   {0, 0, 320, 200},
        {32767, 32767, 8, 8}, {-32768, 0, 4, 4},   {7, 7, 0, 5},       {7, 7, 5, -1},
    };
    for (const auto& c : cases) {
        // A height of -1 makes the product negative, here 5 * -1 = -5; without the max it would
        // turn into a huge size. For such cases the list is empty, and PlotPixels must not read
        // from the pointer it gets.
        std::vector<uint8_t> colors(static_cast<size_t>(std::max(0, c.Width * c.Height)));
        // Neighbouring pixels differ by 7, so a row or column taken from the wrong place shows.
        // The values wrap at 256, and number 73 gives 512, which is colour 0, so drawing with 0 is
        // covered as well.
        for (size_t i = 0; i < colors.size(); ++i) colors[i] = static_cast<uint8_t>(i * 7 + 1);
        // The pixels, the changes a host sees and the frame to present,
        // by the single calls and by the one.
        auto drawn = [&](bool rectangle) {
            ResetServices();
            LoadScript({});
            SetScreenMode(13);
            // Taken after the mode change, so that the difference counts the drawing alone.
            const uint32_t before = Display.Generation;
            if (rectangle) {
                PlotPixels(c.X, c.Y, c.Width, c.Height, colors.data());
            } else {
                // The sums are formed as int and then narrowed: 32767 + 1 becomes -32768, which is
                // still off the screen. With a width of 0 or a height of -1 nothing is plotted.
                for (int row = 0; row < c.Height; ++row)
                    for (int col = 0; col < c.Width; ++col)
                        PlotPixel(static_cast<int16_t>(c.X + col), static_cast<int16_t>(c.Y + row),
                                  colors[static_cast<size_t>(row * c.Width + col)]);
            }
            const uint32_t changes = Display.Generation - before;
            PresentFrame();
            return std::make_tuple(Display.Pixels, changes, ScriptedFrames());
        };
        EXPECT_EQ(drawn(true), drawn(false)) << c.X << ", " << c.Y << ", " << c.Width << " x " << c.Height;
    }
    // Only on the 320x200 screen, as PlotPixel.
    ResetServices();
    SetScreenMode(12);
    // The refusal in mode 12 takes the fatal ending, which waits for a key; the script has to
    // supply it.
    LoadScript({Typed("q")});
    const uint8_t color = 1;
    EXPECT_TRUE(EndsProgram([&] { PlotPixels(0, 0, 1, 1, &color); }));
}

TEST_F(Services, PresentFramePacesOnlyFramesThatDrewSomething) {
    SetScreenMode(13);
    PresentFrame();
    EXPECT_EQ(ScriptedFrames(), 0);
    // Column 400 is off the screen, so this call draws nothing and the next PresentFrame has
    // nothing to pace.
    PlotPixel(400, 0, 1);
    PresentFrame();
    EXPECT_EQ(ScriptedFrames(), 0);
    PlotPixel(0, 0, 1);
    // The first call takes the frame; the second finds nothing drawn since, so the count stays at
    // 1.
    PresentFrame();
    PresentFrame();
    EXPECT_EQ(ScriptedFrames(), 1);
}

// ---- fatal errors ----

TEST_F(Services, FatalErrorsReportAndEndAfterAKey) {
    struct Case {
        void (*Cause)();
        const char* Report;
    };
    // Each cause lies just outside what is accepted: a screen mode that is not offered, position 0
    // where positions count from 1, and colour 16 where the colours end at 15.
    const Case cases[] = {
        {[] { SetScreenMode(7); }, "Illegal function call in module CRVANE   at address 0000:0005"},
        {[] { SetPosition(0); }, "Bad record number in module CRVANE   at address 0000:003F"},
        {[] { SetColor(16); }, "Illegal function call in module CRVANE   at address 0000:0005"},
    };
    for (const Case& c : cases) {
        ResetServices();
        SetScreenMode(12);
        // With "before" on row 0, the report has a blank row above and below it, then the request
        // for a key, which leaves the cursor on row 5.
        PrintLine("before");
        LoadScript({Typed("q")});
        int code = -1;
        EXPECT_TRUE(EndsProgram(c.Cause, &code));
        EXPECT_EQ(code, 0);
        EXPECT_EQ(Row(1), "") << ScreenText();
        EXPECT_EQ(Row(2), c.Report) << ScreenText();
        EXPECT_EQ(Row(3), "");
        EXPECT_EQ(Row(4), "Hit any key to return to system");
        EXPECT_EQ(Display.CursorRow, 5);
        EXPECT_EQ(ScriptedWaits(), 1);
    }
}

TEST_F(Services, TheCommonEndingIgnoresKeysTypedAheadAndWaitsForANewOne) {
    // This key is waiting before the error happens. If the ending accepted it, the script would
    // not be asked for a key and the count of waits would be 0.
    KeyArrived(CharKey('z'));
    LoadScript({Typed("k")});
    EXPECT_TRUE(EndsProgram([] { SetScreenMode(99); }));
    EXPECT_EQ(ScriptedWaits(), 1);   // 'z' did not end the wait
}

// ---- keyboard and trap ----

TEST_F(Services, PollKeyDeliversCharactersAndScanCodesAndNeverWaits) {
    EXPECT_EQ(PollKey(), "");
    for (Key k : {CharKey('a'), ScanKey(ScanUp), CtrlBreakKey, CharKey(CtrlC), ScanKey(ScanF1)}) KeyArrived(k);
    EXPECT_EQ(PollKey(), "a");
    // The string is built from a list of characters because a plain literal would end at the
    // leading zero that marks a scan code.
    EXPECT_EQ(PollKey(), std::string({'\0', '\x48'}));
    EXPECT_EQ(PollKey(), "\x03");   // Ctrl-Break dropped, Ctrl-C is a character
    EXPECT_EQ(PollKey(), std::string({'\0', '\x3B'}));   // no trap yet: F1 is a key
    EXPECT_EQ(PollKey(), "");
    EXPECT_EQ(ScriptedWaits(), 0);
}

// A global, since the handler takes no arguments and returns nothing. Tests that check the count
// set it to 0 first.
int HandlerRuns = 0;
struct HandlerRan {};
void CountingHandler() {
    ++HandlerRuns;
    // Leaving by an exception shows that a handler may abandon the code that was interrupted, and
    // lets a test see at which call it ran.
    throw HandlerRan{};
}

TEST_F(Services, TheTrapTakesF1OutOfTheInputAndRunsTheHandlerAtACheckPoint) {
    HandlerRuns = 0;
    TrapF1(CountingHandler);
    KeyArrived(CharKey('a'));
    KeyArrived(ScanKey(ScanF1));
    KeyArrived(CharKey('b'));
    EXPECT_EQ(PollKey(), "a");
    EXPECT_EQ(PollKey(), "b");
    EXPECT_EQ(PollKey(), "");
    EXPECT_EQ(HandlerRuns, 0);
    // The exception skips whatever follows the handler call in CheckEvents, so clearing the press
    // cannot be left to a plain statement after that call; otherwise the next check would run the
    // handler again.
    EXPECT_THROW(CheckEvents(), HandlerRan);
    EXPECT_EQ(HandlerRuns, 1);
    CheckEvents();   // the press was cleared
    EXPECT_EQ(HandlerRuns, 1);

    // Re-arming drops a press still pending.
    KeyArrived(ScanKey(ScanF1));
    TrapF1(CountingHandler);
    CheckEvents();
    EXPECT_EQ(HandlerRuns, 1);
}

TEST_F(Services, F1DuringLineInputIsNotEchoedAndActsAfterEnter) {
    HandlerRuns = 0;
    TrapF1(CountingHandler);
    // The press arrives between the two digits. InputLine is no check point: it finishes the line,
    // and the press stays pending until CheckEvents.
    LoadScript({Typed("1"), F1Pressed(), Typed("2\r")});
    EXPECT_EQ(InputLine("?"), "12");
    EXPECT_EQ(Row(0), "?12");
    EXPECT_EQ(HandlerRuns, 0);
    EXPECT_THROW(CheckEvents(), HandlerRan);
}

TEST_F(Services, WaitForKeyboardReturnsForAKeyOrAnF1Press) {
    TrapF1(CountingHandler);
    LoadScript({F1Pressed(), Typed("k")});
    WaitForKeyboard();   // the F1 press ends the wait
    EXPECT_EQ(ScriptedWaits(), 1);
    EXPECT_EQ(PollKey(), "");
    EXPECT_THROW(CheckEvents(), HandlerRan);
    // CheckEvents has taken the press, so this wait has to go on to the next burst of the script
    // for its key.
    WaitForKeyboard();
    EXPECT_EQ(PollKey(), "k");
}

// ---- line input ----

struct LineCase {
    const char* Name;
    std::vector<Key> Keys;   // without the final Enter
    const char* Expected;    // nullptr: asks to redo from start
};
// GoogleTest calls this to show the parameter of a failed case by its name rather than as raw
// bytes.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.Name; }

std::vector<Key> Text(const std::string& s) {
    std::vector<Key> keys;
    for (char c : s) keys.push_back(CharKey(static_cast<uint8_t>(c)));
    return keys;
}
// Lets a case be written as a sum of typed text and single scan codes; K below wraps one key for
// this.
std::vector<Key> operator+(std::vector<Key> a, const std::vector<Key>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
std::vector<Key> K(Key k) { return {k}; }

class LineInput : public Services, public ::testing::WithParamInterface<LineCase> {};

TEST_P(LineInput, ReturnsTheLineAsRead) {
    const LineCase& c = GetParam();
    SetColor(4);
    // The second burst serves the refused lines, which are asked for again. An accepted line
    // returns before it is needed.
    LoadScript({Keys(c.Keys + Text("\r")), Typed("ok\r")});
    const std::string got = InputLine("Enter menu choice:");
    if (c.Expected != nullptr) {
        EXPECT_EQ(got, c.Expected);
        EXPECT_EQ(Display.CursorRow, 1);
        EXPECT_EQ(Display.CursorCol, 0);
        EXPECT_EQ(RowColor(0), 4);
    } else {
        EXPECT_EQ(got, "ok");
        // The refused line stays on row 0, followed by a blank row, the message and the prompt
        // once more.
        EXPECT_EQ(Row(1), "") << ScreenText();
        EXPECT_EQ(Row(2), "Redo from start") << ScreenText();
        EXPECT_EQ(Row(3), "Enter menu choice:ok") << ScreenText();
    }
}

// Editing cases, traced: "abd", backspace and "c" give "abc"; Left and "X" then give "abXc". "bc",
// Home and "a" give "abc" with the cursor on "b"; Del leaves "ac", and End and "d" give "acd".
// After Ins, "XYZ" replaces "abc" and "W" extends the line. Some texts are split in two because a
// hex escape takes in all hex digits that follow it: "\x1bd" would be one character, not Esc and
// "d".
INSTANTIATE_TEST_SUITE_P(
    Cases, LineInput,
    ::testing::Values(
        LineCase{"Plain", Text("1"), "1"},
        LineCase{"BlanksAround", Text("  1  "), "1"},
        LineCase{"LeadingTab", Text("\t 1"), "1"},
        LineCase{"InnerBlankKept", Text("1 2"), "1 2"},
        LineCase{"Empty", {}, ""},
        LineCase{"CommaOutsideQuotes", Text("1,2"), nullptr},
        LineCase{"QuotedComma", Text(" \"a,b\" "), "a,b"},
        LineCase{"QuoteToEndOfLine", Text("\"ab c  "), "ab c  "},
        LineCase{"TextAfterClosingQuote", Text("\"ab\"c"), nullptr},
        LineCase{"QuoteInsideKept", Text("a\"b"), "a\"b"},
        LineCase{"BackspaceAndLeftInsert", Text("abd\bc") + K(ScanKey(ScanLeft)) + Text("X"), "abXc"},
        LineCase{"HomeEndDel", Text("bc") + K(ScanKey(ScanHome)) + Text("a") + K(ScanKey(ScanDel)) +
                               K(ScanKey(ScanEnd)) + Text("d"), "acd"},
        LineCase{"InsTogglesOverwrite", Text("abc") + K(ScanKey(ScanHome)) + K(ScanKey(ScanIns)) + Text("XYZW"),
                 "XYZW"},
        LineCase{"EscErasesTheLine", Text("abc\x1b") + Text("d"), "d"},
        LineCase{"OtherKeysIgnored", Text("a") + K(ScanKey(ScanUp)) + K(ScanKey(0x3C)) + Text("\x01") + Text("b"),
                 "ab"},
        LineCase{"RightStopsAtTheEnd", Text("a") + K(ScanKey(ScanRight)) + K(ScanKey(ScanRight)) + Text("b"),
                 "ab"}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.Name); });

TEST_F(Services, EditingRedrawsTheEchoAfterThePrompt) {
    SetColor(4);
    // The backspaces leave "abcd", and Home with Del makes it "bcd". The echo gets shorter, so the
    // redraw must also blank the cell behind it, or the row would read ">bcdd".
    LoadScript({Typed("abcdef\b\b") , Pressed({ScanKey(ScanHome), ScanKey(ScanDel)}), Typed("\r")});
    EXPECT_EQ(InputLine(">"), "bcd");
    EXPECT_EQ(Row(0), ">bcd");
}

TEST_F(Services, MoreThan255CharactersAreRefusedWithABeep) {
    // Of the 300 characters 255 are kept and the other 45 beep one by one; Enter is still accepted
    // on the full line. The prompt and 78 characters fill row 0, 160 more fill rows 1 and 2, and
    // 17 remain for row 3.
    LoadScript({Typed(std::string(300, 'a') + "\r")});
    EXPECT_EQ(InputLine("p:"), std::string(255, 'a'));
    EXPECT_EQ(ScriptedBeeps(), 45);
    EXPECT_EQ(Row(0), "p:" + std::string(78, 'a'));
    EXPECT_EQ(Row(3), std::string(255 - 78 - 160, 'a'));
    EXPECT_EQ(Display.CursorRow, 4);
}

TEST_F(Services, APromptAndLineThatFillExactlyOneRowAddNoEmptyRow) {
    // At the top, and on the last row text may use, where the cursor
    // behind the full row scrolls the screen once. The next line printed
    // comes right below (and, printed on the last text row, scrolls).
    const std::string prompt = "Enter menu choice:", line(80 - prompt.size(), '7');
    for (int start : {0, 28}) {
        // Setting the mode already shown changes nothing, so the detour through mode 0 is what
        // clears the screen for the second round.
        SetScreenMode(0);
        SetScreenMode(12);
        for (int i = 0; i < start; ++i) PrintLine("r" + std::to_string(i));
        SetColor(4);
        LoadScript({Typed(line + "\r")});
        EXPECT_EQ(InputLine(prompt), line);
        // With start 28 the line is typed on row 28, and the scroll behind the full row lifts it
        // to 27.
        const int lineRow = start == 0 ? 0 : 27;
        EXPECT_EQ(Row(lineRow), prompt + line) << ScreenText();
        EXPECT_EQ(Display.CursorRow, lineRow + 1);
        EXPECT_EQ(Display.CursorCol, 0);
        EXPECT_EQ(Row(lineRow + 1), "");
        PrintLine("next");
        // Printing "next" on row 28 scrolls once more, which puts the line on row 26 and "next" on
        // row 27. From the top nothing scrolls and the two stay on rows 0 and 1.
        const int shownRow = start == 0 ? 0 : 26;
        EXPECT_EQ(Row(shownRow), prompt + line) << ScreenText();
        EXPECT_EQ(Row(shownRow + 1), "next") << ScreenText();
    }
}

TEST_F(Services, LongInputAtTheBottomScrollsTheScreen) {
    // Rows 0 to 27 are taken and the cursor stands on row 28. Prompt and input are 102 characters,
    // 80 and 22, so they need one row more than is left.
    for (int i = 0; i < 28; ++i) PrintLine("r" + std::to_string(i));
    LoadScript({Typed(std::string(100, 'z') + "\r")});
    EXPECT_EQ(InputLine("p:"), std::string(100, 'z'));
    // One scroll to fit the line, one more for the line end.
    EXPECT_EQ(Row(26), "p:" + std::string(78, 'z')) << ScreenText();
    EXPECT_EQ(Row(27), std::string(22, 'z'));
    EXPECT_EQ(Row(28), "");
    EXPECT_EQ(Row(0), "r2");
}

TEST_F(Services, CtrlCOrCtrlBreakInLineInputEndsTheProgramWithBreak) {
    for (Key brk : {CharKey(CtrlC), CtrlBreakKey}) {
        ResetServices();
        SetScreenMode(12);
        // The break and "x" arrive in one burst, so "x" is already waiting when the ending begins
        // and must not count as the key it asks for. That makes one wait for each of the three
        // bursts.
        LoadScript({Typed("12"), Pressed({brk, CharKey('x')}), Typed("k")});
        int code = -1;
        EXPECT_TRUE(EndsProgram([] { InputLine("Enter menu choice:"); }, &code));
        EXPECT_EQ(code, 0);
        // The mark follows the echo directly on the same row, and the request for a key comes on
        // the next row without the blank rows of a fatal error.
        EXPECT_EQ(Row(0), "Enter menu choice:12*Break*") << ScreenText();
        EXPECT_EQ(Row(1), "Hit any key to return to system");
        EXPECT_EQ(Display.CursorRow, 2);
        EXPECT_EQ(ScriptedWaits(), 3);   // "x" was discarded; "k" ended the wait
    }
}

// A host shows the text cursor of the graphics screen by this mark.
TEST_F(Services, LineInputMarksTheDisplayAsReadingOnlyWhileItWaitsForTyping) {
    EXPECT_FALSE(Display.ReadingLine);
    // With no Enter in the script, the wait after "b" throws. That leaves the display just as a
    // host sees it during such a wait.
    LoadScript({Typed("ab")});
    EXPECT_THROW(InputLine("p:"), ScriptExhausted);   // waiting for the next key
    EXPECT_TRUE(Display.ReadingLine);

    ResetServices();
    SetScreenMode(12);
    LoadScript({Typed("ab\r")});
    InputLine("p:");
    EXPECT_FALSE(Display.ReadingLine);

    // The script runs out in the ending's wait for a key, not in the line input. The mark must be
    // off by then, although InputLine never returned normally.
    LoadScript({Typed("a"), Pressed({CharKey(CtrlC)})});
    EXPECT_THROW(InputLine("p:"), ScriptExhausted);   // "Hit any key to return to system"
    EXPECT_FALSE(Display.ReadingLine);
}

TEST_F(Services, ABreakTypedAheadEndsLineInputAtOnce) {
    // The break acts ahead of the character typed before it: the "1" is not echoed in front of
    // "*Break*".
    KeyArrived(CharKey('1'));
    KeyArrived(CharKey(CtrlC));
    LoadScript({Typed("k")});
    EXPECT_TRUE(EndsProgram([] { InputLine("Enter menu choice:"); }));
    EXPECT_EQ(Row(0), "Enter menu choice:*Break*");
}

// ---- the picture file ----

TEST_F(Services, AMissingPictureFileIsCreatedEmptyAndReadsAsZeros) {
    TempDirectory dir;
    OpenPictureFile("kfxdata.qwt");
    struct stat st {};
    ASSERT_EQ(stat("kfxdata.qwt", &st), 0);
    EXPECT_EQ(st.st_size, 0);
    // Filled with 9 beforehand, so the zeros checked below must have been written by the read.
    uint8_t b[2] = {9, 9};
    ReadBytes(b, 2);
    EXPECT_EQ(b[0], 0);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(GetPosition(), 1);
    CloseFile();
    CloseFile();   // closing twice is no error
}

// A tool's picture is never created: its absence is an access error.
TEST_F(Services, AMissingPictureFileRefusedIsAnAccessErrorAndNotCreated) {
    TempDirectory dir;
    // The access error waits for a key before it ends the program, so one is needed here too.
    LoadScript({Typed("k")});
    EXPECT_TRUE(EndsProgram([] { OpenPictureFile("kfxdata.qwt", MissingPictureFile::Refused); }));
    // The facts about the attempt outlive the ended program and can still be asked for, with the
    // system's error number.
    EXPECT_EQ(LastPictureFileFacts().Refusal, PictureFileRefusal::CannotOpen);
    EXPECT_EQ(LastPictureFileFacts().Error, ENOENT);
    EXPECT_FALSE(LastPictureFileFacts().Created);
    struct stat st {};
    EXPECT_NE(stat("kfxdata.qwt", &st), 0) << "the file was created";
}

TEST_F(Services, ReadsPastTheEndGiveZerosAndAdvanceOnlyOverRealBytes) {
    TempDirectory dir;
    WriteFile("kfxdata.qwt", {1, 2, 3});
    OpenPictureFile("kfxdata.qwt");
    uint8_t b[5] = {};
    ReadBytes(b, 2);
    EXPECT_EQ(b[0], 1);
    EXPECT_EQ(b[1], 2);
    EXPECT_EQ(GetPosition(), 3);
    // One real byte is left, so the position moves by 1 and stops at 4, one past the size of 3.
    ReadBytes(b, 2);   // the last byte and a zero
    EXPECT_EQ(b[0], 3);
    EXPECT_EQ(b[1], 0);
    EXPECT_EQ(GetPosition(), 4);
    SetPosition(2);
    ReadBytes(b, 1);
    EXPECT_EQ(b[0], 2);
    SetPosition(100);   // past the end is allowed
    ReadBytes(b, 1);
    EXPECT_EQ(b[0], 0);
    // A position set beyond the end stays where it was put; the read neither advances it nor pulls
    // it back to 4.
    EXPECT_EQ(GetPosition(), 100);
    SetPosition(1);
    ReadBytes(b, 3);
    EXPECT_EQ(b[2], 3);
    CloseFile();
    // The buffer still starts with 1 from the read before, so the 0 shows that this read filled
    // it.
    ReadBytes(b, 1);   // a closed file reads as empty
    EXPECT_EQ(b[0], 0);
}

TEST_F(Services, ReadsAnywhereInALargeFileGiveItsBytesAtTheirPositions) {
    // Several times the size of any read-ahead, read in fields of every
    // length, with jumps back and forth and runs past the end.
    TempDirectory dir;
    std::vector<unsigned char> content(300001);
    uint32_t random = 1;
    // A fixed seed gives the same content and the same steps in each run. The byte is taken from
    // the top of the number because the low bits of such a generator repeat after short periods.
    for (unsigned char& byte : content) byte = static_cast<unsigned char>((random = random * 69069u + 1u) >> 24);
    WriteFile("kfxdata.qwt", content);
    OpenPictureFile("kfxdata.qwt");
    const int64_t size = static_cast<int64_t>(content.size());
    std::vector<uint8_t> field(70000);
    for (int step = 0; step < 400; ++step) {
        random = random * 69069u + 1u;
        // Every third step jumps to a position from 1 to size + 20, so some reads start past the
        // end. The other steps go on from where the last read stopped.
        if (step % 3 == 0) SetPosition(static_cast<int32_t>(1 + (random >> 8) % (size + 20)));
        const int64_t at = GetPosition();
        // Every other read is a ReadBytes of 1..5 bytes, the others read ahead.
        const bool ahead = step % 2 == 0;
        // Every tenth step asks for 0 to 69999 bytes, which the 70000 of the field can hold; the
        // others ask for 1 to 5.
        const int32_t asked = ahead && step % 5 == 0 ? static_cast<int32_t>(random % 70000) : 1 + static_cast<int32_t>(random % 5);
        // The number of real bytes the read can meet. At position 300000 of 300001 bytes two are
        // left, so asking for 5 gives 2; at 300010 the difference is -8, which counts as 0.
        const int64_t there = std::max<int64_t>(0, std::min<int64_t>(asked, size + 1 - at));
        if (ahead) {
            ASSERT_EQ(ReadBytesUpTo(field.data(), asked), there) << "step " << step;
        } else {
            ReadBytes(field.data(), asked);
        }
        ASSERT_EQ(GetPosition(), at + there) << "step " << step;
        // Checked up to the number asked for, not the number returned: both kinds of read must
        // fill the rest with zeros.
        for (int32_t i = 0; i < asked; ++i)
            ASSERT_EQ(field[size_t(i)], i < there ? content[size_t(at - 1 + i)] : 0) << "step " << step << " byte " << i;
    }
    CloseFile();
}

TEST_F(Services, APictureFileThatCannotBeOpenedIsAFatalAccessError) {
    TempDirectory dir;
    ASSERT_EQ(mkdir("kfxdata.qwt", 0755), 0);
    LoadScript({Typed("k")});
    EXPECT_TRUE(EndsProgram([] { OpenPictureFile("kfxdata.qwt"); }));
    // Nothing was printed before, so the blank row above the report is row 0.
    EXPECT_EQ(Row(1), "Path/File access error in module CRVANE   at address 0000:004B") << ScreenText();
}

TEST_F(Services, TerminateEndsWithExitCodeZeroAndLeavesTheScreen) {
    PrintLine("stays");
    int code = -1;
    // The script is still the empty one from SetUp: this ending, unlike the fatal one, asks for no
    // key.
    EXPECT_TRUE(EndsProgram([] { Terminate(); }, &code));
    EXPECT_EQ(code, 0);
    EXPECT_EQ(Display.Mode, 12);
    EXPECT_EQ(Row(0), "stays");
}

}  // namespace
