// Links the headless back end into an executable.
#include "headless_backend.h"

namespace forms {
std::unique_ptr<Backend> createBackend() { return std::make_unique<HeadlessBackend>(); }
}  // namespace forms
