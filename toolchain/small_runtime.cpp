// SPDX-FileCopyrightText: the linedraw developers
// SPDX-License-Identifier: MIT
//
// Pieces of libstdc++ that the statically linked Windows executable replaces
// to stay small. Toolchain support: nothing here is about windows or drawing.
//
// Without this file the 32-bit executable grows from about 217 KiB to about
// 376 KiB stripped, over its 256 KiB budget. The runtime's default terminate
// handler (the "verbose" one) prints to a console a GUI program does not
// have, and drags in the symbol demangler and the whole printf machinery. The
// containers' out-of-line throw helpers all live in one object file together
// with every other standard exception class, whose reference-counted strings
// bring in a large part of the string library. The layer reports every error
// it can catch in a message box; these errors only need to be
// std::exceptions with a message.
//
// Compiled into the executable itself: as an archive member these would lose
// to the runtime library's own definitions. Should the program start to use a
// throw helper not defined here, the link fails on duplicate symbols rather
// than growing quietly.
#include <cstdlib>
#include <exception>
#include <new>

namespace {

class LibraryError : public std::exception {
 public:
  explicit LibraryError(const char* what) : what_(what) {}
  const char* what() const noexcept override { return what_; }

 private:
  const char* what_;  // the library passes string literals
};

// The status of a run-time error, as the program's own ending uses.
constexpr int kRunErrorStatus = 217;

}  // namespace

namespace __gnu_cxx {
// The default handler only: while the program runs, the component layer has
// its own installed, which reports the error in a message box first.
void __verbose_terminate_handler() { std::_Exit(kRunErrorStatus); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char* what) { throw LibraryError(what); }
void __throw_logic_error(const char* what) { throw LibraryError(what); }
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryError(format); }
}  // namespace std
