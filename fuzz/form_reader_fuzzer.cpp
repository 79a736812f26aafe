// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Feeds arbitrary bytes to linedraw's start-up as the stored description of
// TForm1: the form-stream reader, the loader, window creation and one press of
// the button, on the headless screen. Whatever the bytes, the program either
// runs with its window or stops with one message box and status 217, leaving
// no window behind. Anything else (another exception escaping, a crash, a
// leak, undefined behaviour) is a finding.
//
// The bytes the reader accepts also go through the canonical writer, and what
// it writes must read back as the same tree.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "application.h"
#include "formstream.h"
#include "headless_backend.h"
#include "unit1.h"

namespace {

[[noreturn]] void finding(const char* what) {
  std::fprintf(stderr, "form_reader_fuzzer: %s\n", what);
  std::abort();
}

// FORM_FUZZ_VERBOSE=1 prints each input's message boxes, for looking at one
// input; at fuzzing speed they would be noise.
bool verbose = false;

void checkRoundTrip(const std::vector<std::uint8_t>& bytes) {
  std::optional<forms::FormObject> tree;
  try {
    tree = forms::readFormStream(bytes);
  } catch (const EReadError&) {
    return;  // rejected with a message: the start-up run checks how it is reported
  }
  // Every name the reader accepts is an identifier of at most 255 bytes, so
  // the writer has no reason to refuse the tree.
  std::vector<std::uint8_t> written;
  try {
    written = forms::writeFormStream(*tree);
  } catch (const EWriteError& e) {
    std::fprintf(stderr, "writeFormStream: %s\n", e.what());
    finding("the writer refused a tree the reader accepted");
  }
  forms::FormObject back;
  try {
    back = forms::readFormStream(written);
  } catch (const EReadError& e) {
    std::fprintf(stderr, "readFormStream: %s\n", e.what());
    finding("the reader refused what the writer wrote");
  }
  if (!(back == *tree)) finding("the written stream reads back as a different tree");
  if (forms::writeFormStream(back) != written) finding("writing the same tree twice gave different bytes");
}

void checkStartUp(const std::vector<std::uint8_t>& bytes) {
  forms::HeadlessBackend screen;
  screen.setResource("TFORM1", bytes);
  bool ran = false;
  screen.onRun([&ran](forms::HeadlessBackend& s) {
    ran = true;
    if (!s.hasWindow() || !s.visible()) finding("the program runs without a visible window");
    if (Form1 == nullptr) finding("Form1 is empty while the window runs");
    // One press of the focused button, whatever the description made of it,
    // then a repaint of the odd window.
    s.press(forms::HeadlessBackend::Key::Space);
    s.repaint();
  });
  int status = forms::RunProgram(ProgramMain, screen);
  if (verbose)
    for (const auto& box : screen.messageBoxes())
      std::fprintf(stderr, "[%s] %s\n", box.title.c_str(), box.text.c_str());

  if (Form1 != nullptr) finding("Form1 still designates a window after the program ended");
  if (screen.hasWindow()) finding("a window outlived the program");
  if (ran) {
    if (screen.formsCreated() != 1) finding("the program ran without exactly one window created");
    // The press may fail and be reported; OK goes on, so the status stays 0.
    if (status != 0) finding("the program ran and ended with a status other than 0");
    return;
  }
  if (status != forms::kRunErrorStatus) finding("start-up failed without status 217");
  if (screen.messageBoxes().size() != 1) finding("start-up failed without exactly one message box");
  if (screen.formsCreated() != 0) finding("start-up failed after creating a window");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const char* value = std::getenv("FORM_FUZZ_VERBOSE");
  verbose = value && *value != '0';
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> bytes(data, data + size);
  checkRoundTrip(bytes);
  checkStartUp(bytes);
  return 0;
}
