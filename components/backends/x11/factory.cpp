// Links the X11 back end into an executable.
#include <cstdio>
#include <cstdlib>

#include "x11_backend.h"

namespace forms {

// Without a display there is nothing to show the program on: it says why and
// ends before anything else starts.
std::unique_ptr<Backend> createBackend() {
  std::string error;
  if (std::unique_ptr<X11Backend> backend = X11Backend::connect(error)) return backend;
  std::fprintf(stderr, "%s: %s\n", X11Backend::programName().c_str(), error.c_str());
  std::exit(1);
}

}  // namespace forms
