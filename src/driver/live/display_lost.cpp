// Xlib's I/O error handler: called once the connection is lost, and Xlib exits if
// it returns, so it says our line and ends the program itself.
#include "driver/live/display_lost.h"

#include "platform/report.h"

#include <cstdlib>

#include <X11/Xlib.h>

namespace canopy {
namespace {

// Nothing more can be drawn or even closed over a lost connection.
int onDisplayLost(Display* display) {
    const char* name = display ? DisplayString(display) : nullptr;
    report("the X server %s went away; the presentation ends", name ? name : "");
    std::_Exit(1);
}

} // namespace

void endOnLostDisplay() {
    XSetIOErrorHandler(onDisplayLost);
}

} // namespace canopy
