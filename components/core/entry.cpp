// The process entry of every program built on the layer.
#include "forms.h"

int main() { return forms::RunProgram(ProgramMain, forms::createBackend()); }
