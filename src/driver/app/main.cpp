// Entry point of the presentation.
#include "driver/app/command_line.h"
#include "platform/report.h"

int main(int argc, char** argv) {
    // Every line of ours then starts "canopy: ", a file's too.
    canopy::setReportProgram("canopy");
    return canopy::runDemo(argc, argv);
}
