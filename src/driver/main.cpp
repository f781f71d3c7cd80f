// Entry point of the presentation.
#include "driver/shell.h"

int main(int argc, char** argv) { return runDemo(argc, argv); }
