// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The whole program on a back end that does not wait, as the web page's:
// run() returns once the window is shown, each event comes later from the
// host's loop through the back end's sinks, the message box answers later,
// and the program ends after the event in which it was told to quit.
#include <gtest/gtest.h>

#include <optional>

#include "support.h"

namespace {

using forms::Answer;

// Declared ahead because the canvas and the form keep references to the host, while the host's
// createForm makes the form. The members that reach into the host are therefore defined after it.
class HostLoop;

class HostCanvas final : public forms::BackendCanvas {
 public:
  explicit HostCanvas(HostLoop& host) : host_(host) {}
  void setPixel(std::int32_t x, std::int32_t y, forms::Rgb colour) override;
  forms::Rgb systemColour(int) override { return 0xF0F0F0; }

 private:
  HostLoop& host_;
};

class HostForm final : public forms::BackendForm {
 public:
  HostForm(HostLoop& host, forms::FormEvents& events);
  // Clears the host's pointers to the event sinks, which is how a test sees that the window has
  // been destroyed.
  ~HostForm() override;
  void addButton(const forms::ButtonSpec&, forms::ButtonEvents& events) override;
  std::unique_ptr<forms::BackendCanvas> createCanvas(forms::Rect) override {
    return std::make_unique<HostCanvas>(host_);
  }

 private:
  HostLoop& host_;
};

// The host: its events are the test's calls, each followed by what the
// back end does after an event.
class HostLoop final : public forms::Backend {
 public:
  void start() override {}
  // Only the exact name TFORM1 is answered. With withDescription off nothing is found, which
  // brings about the start-up error.
  std::optional<std::vector<std::uint8_t>> findResource(std::string_view name) override {
    if (name == "TFORM1" && withDescription) return builtFormStream();
    return std::nullopt;
  }
  std::string applicationTitle() override { return "linedraw"; }
  std::unique_ptr<forms::BackendForm> createForm(const forms::FormSpec&, forms::FormEvents& events) override {
    return std::make_unique<HostForm>(*this, events);
  }
  void run(forms::BackendForm&) override { shown = true; }
  // Only noted here: the program is ended in afterEvent, once the event that asked for it has
  // returned.
  void quit() override { quitCalled_ = true; }
  Answer messageBox(std::string_view, std::string_view) override {
    ADD_FAILURE() << "the core waited for a box on a back end that does not wait";
    return Answer::Cancel;
  }
  bool waits() const override { return false; }
  void whenQuit(std::function<int()> end) override { end_ = std::move(end); }
  // Returns at once and keeps the callback for answer(). The text is copied into a string, as the
  // view need not stay valid after the call.
  void askUser(std::string_view, std::string_view text, std::function<void(Answer)> answered) override {
    boxes.emplace_back(text);
    answered_ = std::move(answered);
  }

  // ---- The host's events ----
  void click() {
    // A failed ASSERT leaves only this helper, not the test that called it, but it does keep the
    // null pointer from being used.
    ASSERT_NE(button, nullptr);
    // A stored callback means that a box is waiting, so a press now would be one that a modal box
    // prevents.
    ASSERT_FALSE(answered_) << "the box is modal";
    button->buttonClicked();
    afterEvent();
  }
  void close() {
    ASSERT_NE(window, nullptr);
    window->formClosed();
    afterEvent();
  }
  void answer(Answer answer) {
    ASSERT_TRUE(answered_) << "a box is out";
    // Taken out and cleared before the call, so that a new box asked for during the answer can
    // store its own callback without losing it afterwards.
    auto answered = std::move(answered_);
    answered_ = nullptr;
    answered(answer);
    afterEvent();
  }

  bool withDescription = true;
  bool refuseDrawing = false;
  bool shown = false;
  int pixels = 0;
  std::vector<std::string> boxes;
  forms::FormEvents* window = nullptr;
  forms::ButtonEvents* button = nullptr;
  std::optional<int> ended;

 private:
  void afterEvent() {
    // Nothing happens until the program has asked to quit and has handed over its end function.
    // That function is taken out before it is called, so one end function runs at most once.
    if (!quitCalled_ || !end_) return;
    auto end = std::move(end_);
    end_ = nullptr;
    ended = end();
  }

  bool quitCalled_ = false;
  std::function<void(Answer)> answered_;
  std::function<int()> end_;
};

void HostCanvas::setPixel(std::int32_t, std::int32_t, forms::Rgb) {
  // Called before the pixel is counted, so that a refused write can be told from a made one by the
  // count.
  if (host_.refuseDrawing) forms::pixelNotDrawn();
  ++host_.pixels;
}

HostForm::HostForm(HostLoop& host, forms::FormEvents& events) : host_(host) { host_.window = &events; }
HostForm::~HostForm() {
  host_.window = nullptr;
  host_.button = nullptr;
}
void HostForm::addButton(const forms::ButtonSpec&, forms::ButtonEvents& events) { host_.button = &events; }

// What the program must look like while it goes on after RunProgram.
void expectGoesOn(const HostLoop& host, int status) {
  // Status 0 here says only that RunProgram returned. The program's final status comes later,
  // through host.ended.
  EXPECT_EQ(status, 0);
  EXPECT_FALSE(host.ended) << "the program goes on";
  EXPECT_NE(Application, nullptr) << "the application is kept";
}

TEST(NoWait, TheProgramGoesOnFromTheHostsEventsAndEndsAfterTheClose) {
  HostLoop host;
  expectGoesOn(host, forms::RunProgram(ProgramMain, host));
  EXPECT_TRUE(host.shown);
  host.click();
  EXPECT_EQ(host.pixels, 301);
  host.click();
  // The counter is never reset, so two presses give 2 * 301.
  EXPECT_EQ(host.pixels, 602);
  EXPECT_FALSE(host.ended);
  host.close();
  // An empty optional is not equal to 0, so this checks both that the program ended and its
  // status.
  EXPECT_EQ(host.ended, 0);
  EXPECT_EQ(Application, nullptr);
  EXPECT_EQ(host.window, nullptr) << "the window is gone";
  EXPECT_TRUE(host.boxes.empty());
}

TEST(NoWait, AnErrorInAClickIsAskedAboutAndTheAnswerDecides) {
  for (Answer answer : {Answer::Ok, Answer::Cancel}) {
    SCOPED_TRACE(answer == Answer::Ok ? "OK" : "Cancel");
    HostLoop host;
    host.refuseDrawing = true;
    expectGoesOn(host, forms::RunProgram(ProgramMain, host));
    host.click();
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_FALSE(host.ended) << "the box is out, unanswered";
    host.answer(answer);
    if (answer == Answer::Ok) {
      EXPECT_FALSE(host.ended) << "OK goes on";
      ASSERT_NE(host.window, nullptr);
      host.refuseDrawing = false;
      host.click();
      // Exactly one line's worth: the refused press before it added nothing to the count.
      EXPECT_EQ(host.pixels, 301);
      host.close();
      EXPECT_EQ(host.ended, 0);
    } else {
      EXPECT_EQ(host.ended, forms::kRunErrorStatus) << "Cancel ends with the run-time error status";
      EXPECT_EQ(host.window, nullptr);
    }
    EXPECT_EQ(Application, nullptr);
  }
}

TEST(NoWait, AStartUpErrorIsShownAndEndsWith217WhicheverTheAnswer) {
  for (Answer answer : {Answer::Ok, Answer::Cancel}) {
    SCOPED_TRACE(answer == Answer::Ok ? "OK" : "Cancel");
    HostLoop host;
    host.withDescription = false;
    // Even a failed start-up returns 0 at first, because the message box is still unanswered. The
    // error status follows the answer.
    expectGoesOn(host, forms::RunProgram(ProgramMain, host));
    EXPECT_FALSE(host.shown);
    ASSERT_EQ(host.boxes.size(), 1u);
    EXPECT_NE(host.boxes[0].find("TForm1 not found"), std::string::npos) << host.boxes[0];
    host.answer(answer);
    EXPECT_EQ(host.ended, forms::kRunErrorStatus);
    EXPECT_EQ(Application, nullptr);
  }
}

}  // namespace
