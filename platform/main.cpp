// tavik: the show. Reads "Tavik.res" and "RirudIri.xm" from the working
// folder; takes no arguments.
#include "platform/TavikProgram.h"

int main() { return tavik::RunTavik(); }
