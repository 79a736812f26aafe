// The process entry of every program built on the layer.
#include "forms.h"

int main() {
  std::unique_ptr<forms::Backend> backend = forms::createBackend();
  return forms::RunProgram(ProgramMain, *backend);
}
