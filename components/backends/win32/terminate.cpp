// A GUI program has no console for the C++ runtime's verbose terminate
// handler to print to, and that handler drags in the symbol demangler and the
// whole printf machinery (over a third of the executable). The layer reports
// every error it can catch in a message box; what still reaches terminate()
// is a bug, and ends the process at once.
#include <cstdlib>

namespace __gnu_cxx {
void __verbose_terminate_handler() { std::abort(); }
}  // namespace __gnu_cxx
