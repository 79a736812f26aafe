// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// The application object: starts the back end, owns the windows, runs the
// event loop, and is the default handler of errors: those that escape an
// event (through the windows' guard) and those that end the program.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "backend.h"
#include "classes.h"
#include "controls.h"

// When true, creating a window whose class derives from TForm fails unless
// the class's stored description is found among the executable's resources.
extern bool RequireDerivedFormResource;

namespace forms {
int RunProgram(void (*body)(), Backend& backend);  // below
}

class TApplication : public TComponent, public forms::FormHost {
 public:
  explicit TApplication(forms::Backend& backend);
  ~TApplication() override;

  // Starts the windowing back end (which loads the application's icon).
  // CreateForm does it too for a program that does not call Initialize.
  void Initialize();

  // Creates a window of class T from its stored description. `reference`
  // designates the new window before its constructor and the loading run, and
  // is emptied again if either fails (the error then propagates). The first
  // window created becomes the main window.
  template <class T>
  void CreateForm(T*& reference);

  // Shows the main window and processes events until the application ends.
  void Run();
  void Terminate();
  bool Terminated() const { return terminated_; }

  TForm* MainForm() const { return mainForm_; }
  // The executable's file name without its extension.
  std::string Title() const;

  // Reports an error that escaped an event in a message box with OK and
  // Cancel; Cancel ends the program with the run-time error status.
  void HandleException(const std::exception& error) override;
  // Reports an error that ends the program; it ends whatever the answer.
  // Never throws: when not even the message box can be shown, nothing is.
  void ShowException(const std::exception& error) noexcept;

  int exitStatus() const { return exitStatus_; }

 private:
  // It keeps the application past its own return where the back end does
  // not wait (running_, reporting_).
  friend int forms::RunProgram(void (*body)(), forms::Backend& backend);

  void formClosed(TForm& form) override;
  // Reads and applies the stored description, then creates the window,
  // still hidden.
  void loadAndCreateWindow(TForm& form, const forms::ClassInfo& cls);

  forms::Backend* backend_;
  bool started_ = false;
  TForm* mainForm_ = nullptr;
  std::vector<std::function<void()>> clearReferences_;
  bool terminated_ = false;
  // Run() has shown the main window; ShowException() has an error's box out.
  bool running_ = false;
  bool reporting_ = false;
  int exitStatus_ = 0;
};

extern TApplication* Application;

namespace forms {

// The status a program ends with after an error it did not handle.
inline constexpr int kRunErrorStatus = 217;

// Runs a program's main body on `backend`: creates the application object,
// runs the body, and frees the application (and with it every window).
// Whatever escapes the body, and whatever ends the process through
// std::terminate meanwhile, is reported through ShowException and ends with
// kRunErrorStatus. Returns the exit status; where the back end does not
// wait and the program goes on after this returns (its window shown, or an
// error's box out), returns 0 and the program's end comes later (see
// Backend::waits).
int RunProgram(void (*body)(), Backend& backend);

}  // namespace forms

template <class T>
void TApplication::CreateForm(T*& reference) {
  static_assert(std::is_base_of_v<TForm, T>, "CreateForm makes windows");
  Initialize();
  void* storage = ::operator new(sizeof(T));
  reference = static_cast<T*>(storage);
  T* form = nullptr;
  try {
    form = ::new (storage) T(this);
  } catch (...) {
    reference = nullptr;
    ::operator delete(storage);
    throw;
  }
  reference = form;
  try {
    loadAndCreateWindow(*form, T::StaticClass());
  } catch (...) {
    reference = nullptr;
    delete form;
    throw;
  }
  clearReferences_.push_back([&reference] { reference = nullptr; });
}
