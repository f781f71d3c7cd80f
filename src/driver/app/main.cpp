// Entry point of the presentation.
#include "driver/app/command_line.h"

int main(int argc, char** argv) {
    return canopy::runDemo(argc, argv);
}
