// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The whole program on the headless screen: start-up, the window as its
// description builds it, presses, repaints, errors and shutdown. Client
// coordinates are the window's client area: (0, 0) its top-left pixel.
#include <gtest/gtest.h>

#include <cstdio>

#include "formstream.h"
#include "reference_line.h"
#include "support.h"

namespace {

// Left, top, width and height, in client coordinates. They repeat the values in the window's
// description, so the two must be changed together.
constexpr forms::Rect kArea{13, 16, 437, 291};
constexpr forms::Rect kButton{176, 326, 110, 43};
constexpr forms::Rgb kBlack = 0x000000;

// The 301 pixels of the click's line, in client coordinates.
std::vector<Pt> lineInClient() {
  // The line is drawn from (0, 0) to (300, 200) in the drawing area, which puts it from (13, 16)
  // to (313, 216) in the client area.
  return referenceLine(kArea.left, kArea.top, kArea.left + 300, kArea.top + 200);
}

// The screen as it must look after a press: the background picture with the
// line's pixels black.
std::vector<forms::Rgb> withLine(std::vector<forms::Rgb> image, int width) {
  // The image is stored row by row: in a window 462 wide, the first pixel (13, 16) is at 16 * 462
  // + 13 = 7405. The whole line must lie inside the image, as nothing here checks the index.
  for (auto [x, y] : lineInClient()) image[std::size_t(y * width + x)] = kBlack;
  return image;
}

// Five pixels in from the button's corner, at (181, 331), so the press lands on the button only
// while the window is large enough to show it.
void clickButton(Screen& s) { s.click(kButton.left + 5, kButton.top + 5); }

bool areaIsBackground(const Screen& s) {
  for (int y = kArea.top; y < kArea.top + kArea.height; ++y)
    for (int x = kArea.left; x < kArea.left + kArea.width; ++x)
      if (s.pixel(x, y) != Screen::kButtonFace) return false;
  return true;
}

TEST(Program, StartsWithTheWindowItsDescriptionBuilds) {
  Screen screen;
  int status = runLinedraw(screen, [](Screen& s) {
    EXPECT_TRUE(s.started()) << "Initialize started the back end";
    EXPECT_TRUE(s.visible());
    EXPECT_EQ(s.form().caption, "Form1");
    EXPECT_EQ(s.form().bounds.left, 520);
    EXPECT_EQ(s.form().bounds.top, 280);
    EXPECT_EQ(s.clientWidth(), 462);
    EXPECT_EQ(s.clientHeight(), 395);
    ASSERT_EQ(s.buttons().size(), 1u);
    EXPECT_EQ(s.buttons()[0].params.caption, "Button1");
    EXPECT_EQ(s.buttons()[0].params.bounds.left, kButton.left);
    EXPECT_EQ(s.buttons()[0].params.bounds.top, kButton.top);
    EXPECT_EQ(s.buttons()[0].params.bounds.width, kButton.width);
    EXPECT_EQ(s.buttons()[0].params.bounds.height, kButton.height);
    // The focus is an index into buttons(), so 0 is the first button.
    EXPECT_EQ(s.focus(), 0) << "the button has the focus";
    ASSERT_EQ(s.canvasAreas().size(), 1u);
    EXPECT_EQ(s.canvasAreas()[0].left, kArea.left);
    EXPECT_EQ(s.canvasAreas()[0].top, kArea.top);
    EXPECT_EQ(s.canvasAreas()[0].width, kArea.width);
    EXPECT_EQ(s.canvasAreas()[0].height, kArea.height);
    EXPECT_TRUE(areaIsBackground(s)) << "the drawing area shows the window's background";

    ASSERT_NE(Form1, nullptr);
    EXPECT_EQ(Form1->Name(), "Form1");
    EXPECT_EQ(Form1->PaintBox1->Name(), "PaintBox1");
    EXPECT_EQ(Form1->Button1->Name(), "Button1");
    EXPECT_EQ(Form1->PaintBox1->Owner(), Form1);
    EXPECT_EQ(Form1->Button1->Parent(), Form1);
    // Compares addresses, not contents: the object must report the very class record that
    // StaticClass returns.
    EXPECT_EQ(&Form1->ClassType(), &TForm1::StaticClass());
    EXPECT_EQ(Application->MainForm(), Form1);
  });
  EXPECT_EQ(status, 0);
  // Checked after the run, when the window and the application have been taken down; inside the
  // script the same pointer is set.
  EXPECT_EQ(Form1, nullptr) << "the reference is emptied when the window is freed";
  EXPECT_EQ(screen.formsCreated(), 1);
  EXPECT_FALSE(screen.hasWindow()) << "the application destroyed the window it created";
}

TEST(Program, EachWayOfPressingDrawsExactlyTheLine) {
  using Press = std::function<void(Screen&)>;
  const std::pair<const char*, Press> presses[] = {
      {"mouse", clickButton},
      {"space", [](Screen& s) { s.press(Screen::Key::Space); }},
      {"enter", [](Screen& s) { s.press(Screen::Key::Enter); }},
  };
  for (const auto& [how, press] : presses) {
    SCOPED_TRACE(how);
    Screen screen;
    // Named in the capture: clang before 16 cannot capture a structured
    // binding itself.
    runLinedraw(screen, [&press = press](Screen& s) {
      // Taken before the press, so that the comparison below covers the whole client area and
      // would show a stray pixel outside the line.
      std::vector<forms::Rgb> before = s.image();
      press(s);
      ASSERT_EQ(s.writes().size(), 301u);
      for (const auto& w : s.writes()) EXPECT_TRUE(w.shown && w.colour == kBlack);
      std::vector<Pt> recorded;
      for (const auto& w : s.writes()) recorded.push_back(Pt{w.x, w.y});
      EXPECT_EQ(recorded, lineInClient()) << "the screen records every write, in order";
      EXPECT_EQ(s.image(), withLine(before, s.clientWidth())) << "exactly the line's pixels changed";

      std::vector<forms::Rgb> once = s.image();
      // Empties the record of writes so that the next count belongs to the second press alone. The
      // picture on the screen is kept.
      s.clearWrites();
      press(s);
      EXPECT_EQ(s.writes().size(), 301u) << "the second press writes the line again";
      EXPECT_EQ(s.image(), once) << "and changes nothing on the screen";
    });
  }
}

TEST(Program, ARepaintWipesTheLineAndThePressBringsItBack) {
  Screen screen;
  runLinedraw(screen, [](Screen& s) {
    std::vector<forms::Rgb> background = s.image();
    clickButton(s);
    EXPECT_FALSE(areaIsBackground(s));
    // The form has no paint handler that draws the line, so drawing the window again leaves the
    // plain background until the next press.
    s.repaint();
    EXPECT_EQ(s.image(), background);
    clickButton(s);
    EXPECT_EQ(s.image(), withLine(background, s.clientWidth()));
  });
}

TEST(Program, AShrunkWindowHidesPartOfTheLineButAllWritesAreMade) {
  Screen screen;
  runLinedraw(screen, [](Screen& s) {
    // The button starts at row 326, far below the last row, 119. The line starts inside the new
    // size and leaves it at the bottom.
    s.resize(200, 120);  // client columns 0..199, rows 0..119
    EXPECT_EQ(s.image().size(), 200u * 120u) << "the window drawn again at its new size";
    clickButton(s);  // the button is outside now: nothing happens
    EXPECT_TRUE(s.writes().empty());
    // The key goes to the button that has the focus, which needs no visible position, so the
    // handler runs although the mouse could not reach the button.
    s.press(Screen::Key::Space);
    ASSERT_EQ(s.writes().size(), 301u);
    int shown = 0;
    for (auto [x, y] : lineInClient()) {
      // Height is the limit here: 155 columns along, the line is 103 rows down, at client row 119,
      // and the next pixel is on row 120. So 156 of the 301 pixels are visible.
      bool visible = x < 200 && y < 120;
      shown += visible;
      if (visible) EXPECT_EQ(s.pixel(std::int32_t(x), std::int32_t(y)), kBlack) << x << "," << y;
    }
    int recorded = 0;
    // Each write carries a flag for whether it fell inside the window, and adding the flags counts
    // the visible ones.
    for (const auto& w : s.writes()) recorded += w.shown;
    EXPECT_EQ(recorded, shown);
    EXPECT_GT(shown, 0);
    EXPECT_LT(shown, 301);
  });
}

TEST(Program, ClosingTheWindowEndsWithStatusZero) {
  Screen screen;
  bool after = false;
  int status = runLinedraw(screen, [&](Screen& s) {
    s.close();
    // Reached only if close() returns to the script, so the check below proves that closing asks
    // the program to quit without throwing through the event loop.
    after = true;
  });
  EXPECT_TRUE(after);
  EXPECT_TRUE(screen.quitRequested());
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(screen.messageBoxes().empty());
}

TEST(Program, AMissingDescriptionStopsStartUpWithStatus217) {
  // At start-up there is nothing to go on with, so OK must end the program just as Cancel does.
  for (forms::Answer answer : {forms::Answer::Ok, forms::Answer::Cancel}) {
    Screen screen;
    screen.removeResource("TFORM1");
    // The answer is laid down before the run, because the box is put up and answered while
    // runLinedraw is still working.
    screen.answerNext(answer);
    bool ran = false;
    int status = runLinedraw(screen, [&](Screen&) { ran = true; });
    EXPECT_EQ(status, 217);
    EXPECT_FALSE(ran);
    EXPECT_EQ(screen.formsCreated(), 0) << "no window is created";
    EXPECT_EQ(Form1, nullptr);
    ASSERT_EQ(screen.messageBoxes().size(), 1u);
    EXPECT_EQ(screen.messageBoxes()[0].title, "linedraw");
    EXPECT_EQ(screen.messageBoxes()[0].text,
              "Form resource TForm1 not found. For resourceless forms CreateNew constructor must be used. "
              "See the global variable RequireDerivedFormResource.");
  }
}

TEST(Program, ABadDescriptionIsReportedAndLeavesNoWindow) {
  std::vector<std::uint8_t> truncated = builtFormStream();
  // Half the stream keeps a readable beginning, so the reader gets going and meets the end of the
  // data in the middle of the description.
  truncated.resize(truncated.size() / 2);
  // After the truncated stream, each case changes one piece of the usual description and names a
  // part of the message it must cause. The number 5000000000, for example, can be written in the
  // text but is above 2147483647, the largest 32-bit coordinate.
  const std::pair<std::vector<std::uint8_t>, const char*> cases[] = {
      {truncated, "runs past the end of the data"},
      {descriptionWith({{"TabOrder = 0", "TabOrdr = 0"}}), "Error reading Button1.TabOrdr: unknown property"},
      {descriptionWith({{"Width = 437", "Width = '437'"}}),
       "Error reading PaintBox1.Width: integer expected, found string"},
      {descriptionWith({{"TPaintBox", "TPaintBoks"}}), "class TPaintBoks not found"},
      {descriptionWith({{"OnClick = Button1Click", "OnClick = Button2Click"}}),
       "method Button2Click not found"},
      {descriptionWith({{"Left = 520", "Left = 5000000000"}}),
       "Form1.Left: integer 5000000000 is out of range"},
      {descriptionWith({{"object Form1: TForm1", "object Form1: TForm2"}}), "of class TForm2, not TForm1"},
      {descriptionWith({{"object Button1: TButton", "object PaintBox1: TButton"}}),
       "field PaintBox1 of TForm1 is of class TPaintBox, not TButton"},
      // A second button whose name differs from the first one's only in case.
      {descriptionWith({{"TabOrder = 0\n  end", "TabOrder = 0\n  end\n  object BUTTON1: TButton\n  end"}}),
       "Error reading BUTTON1: A component named BUTTON1 already exists"},
  };
  for (const auto& [stream, message] : cases) {
    SCOPED_TRACE(message);
    Screen screen;
    screen.setResource("TFORM1", stream);
    int status = runLinedraw(screen, [](Screen&) { ADD_FAILURE() << "the window must not run"; });
    EXPECT_EQ(status, 217);
    // The description is read in full before the back end is asked for a window, so a bad one
    // never shows a half-built form.
    EXPECT_EQ(screen.formsCreated(), 0);
    EXPECT_EQ(Form1, nullptr);
    ASSERT_EQ(screen.messageBoxes().size(), 1u);
    // Searched for as a part, since the full message may have other text around it.
    EXPECT_NE(screen.messageBoxes()[0].text.find(message), std::string::npos)
        << screen.messageBoxes()[0].text;
  }
}

TEST(Program, NamesInTheDescriptionMatchWithoutRegardToCase) {
  Screen screen;
  // The resource name is given in lower case as well, so the lookup of the resource, the classes,
  // the method, the component and the property are all put to the test in one run.
  screen.setResource("tform1", descriptionWith({{": TForm1", ": tform1"},
                                                {"TPaintBox", "tpaintbox"},
                                                {"Button1Click", "BUTTON1CLICK"},
                                                {"object Button1", "object button1"},
                                                {"TabOrder", "taborder"}}));
  int status = runLinedraw(screen, [](Screen& s) {
    ASSERT_NE(Form1->Button1, nullptr);
    ASSERT_NE(Form1->PaintBox1, nullptr);
    clickButton(s);
    EXPECT_EQ(s.writes().size(), 301u);
  });
  EXPECT_EQ(status, 0);
}

// ---- A test-only window whose click handler fails half-way ----

class TFailingForm : public TForm {
 public:
  explicit TFailingForm(TComponent* owner);
  TButton* Button1 = nullptr;
  TPaintBox* PaintBox1 = nullptr;
  void Button1Click(TObject* Sender);
  static const forms::ClassInfo& StaticClass();
  // Set by the constructor and read later by the script, since the moment it describes has passed
  // by the time the window is up.
  bool referenceSetInConstructor = false;
};

TFailingForm* FailingForm = nullptr;
TObject* lastSender = nullptr;
// What the click handler throws: the layer's error, or a value that is no
// std::exception at all.
bool throwNonError = false;

TFailingForm::TFailingForm(TComponent* owner) : TForm(owner) {
  // True only if CreateForm stores the new object in FailingForm before running its constructor,
  // so that code in a constructor can already use the global reference.
  referenceSetInConstructor = FailingForm == this;
}

const forms::ClassInfo& TFailingForm::StaticClass() {
  // The tables are static, like the record that is built from them, so they last as long as the
  // program. The names are those the description uses for its objects and its OnClick handler, so
  // renaming one here breaks the link to the stream.
  static const forms::FieldInfo fields[] = {forms::publishedField<&TFailingForm::Button1>("Button1"),
                                            forms::publishedField<&TFailingForm::PaintBox1>("PaintBox1")};
  static const forms::MethodInfo methods[] = {
      forms::publishedMethod<&TFailingForm::Button1Click>("Button1Click")};
  static const forms::ClassInfo info{"TFailingForm", &TForm::StaticClass(), nullptr, {}, fields, methods};
  return info;
}

void TFailingForm::Button1Click(TObject* Sender) {
  lastSender = Sender;
  // Three writes go through before the throw, at client pixels (13, 16) to (15, 16). The tests
  // count them to show that an error does not undo what was drawn.
  for (int i = 0; i < 3; ++i) PaintBox1->Canvas->Pixels(i, 0) = clBlack;
  // An int, so a handler that catches only std::exception would miss it.
  if (throwNonError) throw 42;
  throw Exception("The drawing area cannot be drawn on");
}

void FailingMain() {
  RequireDerivedFormResource = true;
  Application->Initialize();
  Application->CreateForm(FailingForm);
  Application->Run();
}

int runFailing(Screen& screen, Script script, bool nonError = false) {
  // Set on every run, because the flag is global and would otherwise keep its value from an
  // earlier test.
  throwNonError = nonError;
  // The resource is looked up by the class name in capitals, and the description inside must name
  // the same class, so both are changed to the failing form's.
  screen.setResource("TFAILINGFORM", descriptionWith({{"TForm1", "TFailingForm"}}));
  screen.onRun(std::move(script));
  return forms::RunProgram(FailingMain, screen);
}

TEST(Program, AnErrorInAClickIsReportedAndOkGoesOn) {
  Screen screen;
  int status = runFailing(screen, [](Screen& s) {
    EXPECT_TRUE(FailingForm->referenceSetInConstructor);
    clickButton(s);
    EXPECT_EQ(lastSender, FailingForm->Button1);
    // No answer was laid down for this screen, and the checks below show that the box is then
    // answered as with OK.
    ASSERT_EQ(s.messageBoxes().size(), 1u);
    EXPECT_EQ(s.messageBoxes()[0].title, "linedraw");
    EXPECT_EQ(s.messageBoxes()[0].text, "The drawing area cannot be drawn on");
    EXPECT_EQ(s.writes().size(), 3u) << "the pixels written before the error stay";
    for (int x = 0; x < 3; ++x) EXPECT_EQ(s.pixel(kArea.left + x, kArea.top), kBlack);
    EXPECT_FALSE(s.quitRequested());
    // The handler throws on every press, so a second box shows that the event loop still delivers
    // events after the first error.
    s.press(Screen::Key::Space);
    EXPECT_EQ(s.messageBoxes().size(), 2u) << "the program went on";
  });
  EXPECT_EQ(status, 0);
}

TEST(Program, CancelAfterAnErrorInAClickEndsTheProgram) {
  Screen screen;
  screen.answerNext(forms::Answer::Cancel);
  int status = runFailing(screen, [](Screen& s) {
    clickButton(s);
    EXPECT_TRUE(s.quitRequested());
    clickButton(s);  // the loop has ended: the press goes nowhere
  });
  // Still one box: had the second press reached the handler, it would have thrown again and put up
  // another.
  EXPECT_EQ(screen.messageBoxes().size(), 1u);
  EXPECT_EQ(status, 217);
}

TEST(Program, AThrownValueThatIsNoErrorGetsTheSameHandling) {
  for (forms::Answer answer : {forms::Answer::Ok, forms::Answer::Cancel}) {
    Screen screen;
    screen.answerNext(answer);
    int status = runFailing(
        screen,
        [](Screen& s) {
          clickButton(s);
          EXPECT_EQ(s.writes().size(), 3u);
        },
        true);
    ASSERT_EQ(screen.messageBoxes().size(), 1u);
    EXPECT_EQ(screen.messageBoxes()[0].text, kUnknownErrorMessage);
    EXPECT_EQ(status, answer == forms::Answer::Ok ? 0 : 217);
  }
}

// A screen whose first message box fails, as one might when the system is out
// of resources.
class FailingBoxScreen : public Screen {
 public:
  forms::Answer messageBox(std::string_view title, std::string_view text) override {
    if (!failed_) {
      // Set before the throw, so only the first box fails and the one that reports this failure is
      // shown and recorded by Screen.
      failed_ = true;
      throw EInvalidOperation("The message box could not be shown");
    }
    return Screen::messageBox(title, text);
  }

 private:
  bool failed_ = false;
};

TEST(Program, AnErrorThatEscapesTheDefaultHandlingEndsTheProgramWithAMessageAnd217) {
  FailingBoxScreen screen;
  bool after = false;
  int status = runFailing(screen, [&](Screen& s) {
    clickButton(s);
    after = true;
  });
  // The new error starts inside the handling of the first one, so it passes out through
  // clickButton and the assignment after it is skipped.
  EXPECT_FALSE(after) << "the error left the event loop";
  // The box that failed never reached Screen's record, so the one listed is the report made at the
  // top, with the second error's text in place of the first's.
  ASSERT_EQ(screen.messageBoxes().size(), 1u);
  EXPECT_EQ(screen.messageBoxes()[0].text, "The message box could not be shown");
  EXPECT_EQ(status, 217);
  EXPECT_FALSE(screen.hasWindow());
  EXPECT_EQ(FailingForm, nullptr);
}

// Throws before the application is initialized or a window exists, so the message box has to work
// without either.
void NonErrorMain() { throw 42; }

TEST(Program, AThrownValueThatIsNoErrorAtTheTopEndsWithAMessageAnd217) {
  Screen screen;
  EXPECT_EQ(forms::RunProgram(NonErrorMain, screen), 217);
  ASSERT_EQ(screen.messageBoxes().size(), 1u);
  EXPECT_EQ(screen.messageBoxes()[0].text, kUnknownErrorMessage);
}

// The message boxes on stderr, where a death test can see them.
class PrintingScreen : public Screen {
 public:
  forms::Answer messageBox(std::string_view title, std::string_view text) override {
    // A string_view need not end in a null character, so the length is passed along, as the int
    // that the .* precision takes.
    std::fprintf(stderr, "[%.*s] %.*s\n", int(title.size()), title.data(), int(text.size()), text.data());
    return Screen::messageBox(title, text);
  }
};

// Kept out of line so that the throw happens in a frame of its own, below the function that cannot
// be unwound.
[[gnu::noinline]] void failDeepInside() { throw Exception("An error no frame can catch"); }
// An exception that would leave a noexcept function calls std::terminate, so no catch block
// further up gets to see it.
void cannotUnwind() noexcept { failDeepInside(); }

void TerminatingMain() {
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
}

TEST(ProgramDeathTest, AnErrorThatEndsInTerminateIsReportedAndEndsWith217) {
  // In this style the child process starts the test program afresh and runs only this test,
  // instead of going on from a fork of the present one.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The statement runs in a child process, since it ends the process it runs in. The parent sees
  // only the exit status and stderr, which is matched as a regular expression, hence the escaped
  // brackets.
  EXPECT_EXIT(
      {
        PrintingScreen screen;
        screen.onRun([](Screen&) { cannotUnwind(); });
        forms::RunProgram(TerminatingMain, screen);
      },
      testing::ExitedWithCode(217), "\\[linedraw\\] An error no frame can catch");
}

// ---- Odd but readable descriptions: the window comes up and a press fails
// or draws off the screen, but never takes the process down ----

TEST(Program, APressWithoutTheDrawingAreaIsReported) {
  // Must match the description's text to the last space, since it is the piece to be taken out.
  const std::string paintBox =
      "  object PaintBox1: TPaintBox\n    Left = 13\n    Height = 291\n    Top = 16\n    Width = 437\n  "
      "end\n";
  for (forms::Answer answer : {forms::Answer::Ok, forms::Answer::Cancel}) {
    Screen screen;
    screen.setResource("TFORM1", descriptionWith({{paintBox, ""}}));
    screen.answerNext(answer);
    bool ran = false;
    int status = runLinedraw(screen, [&](Screen& s) {
      ran = true;
      // A published field with no object in the description stays null and does not stop the
      // start-up. The error comes only when the handler uses it.
      EXPECT_EQ(Form1->PaintBox1, nullptr);
      s.press(Screen::Key::Space);
      EXPECT_TRUE(s.writes().empty());
    });
    EXPECT_TRUE(ran);
    ASSERT_EQ(screen.messageBoxes().size(), 1u);
    EXPECT_NE(screen.messageBoxes()[0].text.find("PaintBox1 is not assigned"), std::string::npos)
        << screen.messageBoxes()[0].text;
    EXPECT_EQ(status, answer == forms::Answer::Ok ? 0 : 217);
  }
}

TEST(Program, ADrawingAreaAtTheEndOfTheRangeShowsNothingAndNeverOverflows) {
  constexpr std::int64_t kFar = 2147483392;  // 255 pixels below the largest coordinate
  Screen screen;
  screen.setResource("TFORM1",
                     descriptionWith({{"Left = 13\n    Height = 291\n    Top = 16\n    Width = 437",
                                       "Left = 2147483392\n    Height = 2147483647\n    Top = 2147483392\n"
                                       "    Width = 2147483647"}}));
  int status = runLinedraw(screen, [](Screen& s) {
    std::vector<forms::Rgb> before = s.image();
    s.press(Screen::Key::Space);
    // What reaches the screen: the line's pixels whose client coordinates a
    // screen can hold, none of them visible.
    std::vector<Pt> expected, arrived;
    // Worked out in 64 bits, as kFar + 300 does not fit in 32. A sum that wrapped round would give
    // a negative coordinate and could land on the visible part of the screen.
    for (Pt p : referenceLine(kFar, kFar, kFar + 300, kFar + 200))
      if (p.x <= INT32_MAX && p.y <= INT32_MAX) expected.push_back(p);
    for (const auto& w : s.writes()) {
      arrived.push_back({w.x, w.y});
      EXPECT_FALSE(w.shown);
    }
    EXPECT_EQ(arrived, expected);
    // Offsets 0 to 255 along x still fit, since 2147483392 + 255 is the largest 32-bit value. The
    // y offsets are smaller, so x alone decides, and the other 45 of the 301 pixels are dropped.
    EXPECT_EQ(expected.size(), 256u);
    EXPECT_EQ(s.image(), before);
  });
  EXPECT_EQ(status, 0);
  // Dropping the pixels that cannot be held is not an error, unlike a write the screen refuses, so
  // no box appears.
  EXPECT_TRUE(screen.messageBoxes().empty());
}

TEST(Program, AWriteThatCannotReachTheScreenIsReportedLikeAnyError) {
  for (forms::Answer answer : {forms::Answer::Ok, forms::Answer::Cancel}) {
    Screen screen;
    screen.answerNext(answer);
    int status = runLinedraw(screen, [](Screen& s) {
      // Set inside the script, so the window comes up normally and only the writes of the press
      // are refused.
      s.refuseDrawing();
      clickButton(s);
      EXPECT_TRUE(s.writes().empty());
    });
    ASSERT_EQ(screen.messageBoxes().size(), 1u);
    EXPECT_EQ(screen.messageBoxes()[0].text,
              "Cannot draw on the drawing area: its window has gone or has no drawing surface");
    EXPECT_EQ(status, answer == forms::Answer::Ok ? 0 : 217);
  }
}

TEST(Program, ButtonsTakeTheFocusInTabOrder) {
  Screen screen;
  // Button2 comes second in the description but first in tab order, so the order in which the
  // buttons are made can be told from the order in the text.
  screen.setResource("TFORM1", descriptionWith({{"TabOrder = 0\n  end\nend",
                                                 "TabOrder = 1\n  end\n"
                                                 "  object Button2: TButton\n    Left = 10\n    Height = 20\n"
                                                 "    Top = 330\n    Width = 50\n    Caption = 'Button2'\n"
                                                 "    TabOrder = 0\n  end\nend"}}));
  int status = runLinedraw(screen, [](Screen& s) {
    ASSERT_EQ(s.buttons().size(), 2u);
    EXPECT_EQ(s.buttons()[0].params.caption, "Button2") << "made first, as first in tab order";
    ASSERT_EQ(s.focus(), 0);
    s.press(Screen::Key::Space);
    // A press on a button without a handler does nothing and reports no error.
    EXPECT_TRUE(s.writes().empty()) << "Button2 has no click handler";
    s.press(Screen::Key::Tab);
    EXPECT_EQ(s.focus(), 1);
    s.press(Screen::Key::Space);
    EXPECT_EQ(s.writes().size(), 301u);
  });
  EXPECT_EQ(status, 0);
}

// RunProgram is given a plain function without arguments, which cannot capture the test's screen,
// so the screen reaches it through this global. It must be set before each run.
Screen* bodyScreen = nullptr;

void MainWithoutInitialize() {
  RequireDerivedFormResource = true;
  EXPECT_FALSE(bodyScreen->started());
  // With no Initialize before it, this call has to start the back end itself.
  Application->CreateForm(Form1);
  EXPECT_TRUE(bodyScreen->started()) << "CreateForm started the back end";
  Application->Run();
}

void MainCheckingInitialize() {
  EXPECT_FALSE(bodyScreen->started());
  Application->Initialize();
  EXPECT_TRUE(bodyScreen->started());
  // A repeated call must leave the program able to create its window and run as usual.
  Application->Initialize();
  Application->CreateForm(Form1);
  Application->Run();
}

TEST(Program, InitializeStartsTheBackEndOnceAndCreateFormDoesItIfNeeded) {
  for (void (*body)() : {MainCheckingInitialize, MainWithoutInitialize}) {
    Screen screen;
    bodyScreen = &screen;
    bool ran = false;
    screen.onRun([&](Screen& s) {
      ran = true;
      clickButton(s);
      EXPECT_EQ(s.writes().size(), 301u);
    });
    EXPECT_EQ(forms::RunProgram(body, screen), 0);
    // The checks in the script count for nothing if it is never called, so this makes sure that it
    // was.
    EXPECT_TRUE(ran);
  }
  bodyScreen = nullptr;
}

TEST(Program, AWindowLargerThanTheScreenIsCutToIt) {
  Screen screen;
  // The button's right edge is at -2147483000 + 2147483647 = 647, so it covers column 0 although
  // its left edge is far off the screen. Clipping that computed the edge wrongly would lose the
  // button.
  screen.setResource("TFORM1", descriptionWith({{"ClientHeight = 395", "ClientHeight = 2147483647"},
                                                {"ClientWidth = 462", "ClientWidth = 2147483647"},
                                                {"Left = 176", "Left = -2147483000"},
                                                {"Width = 110", "Width = 2147483647"}}));
  int status = runLinedraw(screen, [](Screen& s) {
    EXPECT_EQ(s.clientWidth(), Screen::kScreenWidth);
    EXPECT_EQ(s.clientHeight(), Screen::kScreenHeight);
    EXPECT_EQ(s.pixel(0, kButton.top + 5), Screen::kButtonBody) << "the button reaches in from far left";
    s.press(Screen::Key::Space);
    // Cutting the window to the screen leaves the drawing area where it was, so the line is
    // written in full.
    EXPECT_EQ(s.writes().size(), 301u);
  });
  EXPECT_EQ(status, 0);
}

}  // namespace
