// Pieces of the C++ runtime that a statically linked GUI program replaces.
//
// The runtime's verbose terminate handler prints to a console a GUI program
// does not have, and drags in the symbol demangler and the whole printf
// machinery. The containers' out-of-line throw helpers all live in one
// object file together with every other standard exception class, whose
// reference-counted strings bring in a large part of the string library. Both
// are over a third of the executable. The layer reports every error it can
// catch in a message box; these errors only need to be std::exceptions with
// a message.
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

}  // namespace

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx

namespace std {
void __throw_bad_alloc() { throw bad_alloc(); }
void __throw_bad_array_new_length() { throw bad_array_new_length(); }
void __throw_length_error(const char* what) { throw LibraryError(what); }
void __throw_logic_error(const char* what) { throw LibraryError(what); }
void __throw_out_of_range_fmt(const char* format, ...) { throw LibraryError(format); }
}  // namespace std
