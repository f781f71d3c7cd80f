// Provisional score: starts the music and ends the run after 178 s.
#include "driver/schedule.h"

#include "driver/music.h"
#include "driver/shell.h"

#include <GL/gl.h>

void loadDemo() { startMusic("kq_-_lume(fin).mp3"); }

void runSchedule(float t, float) {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (t > 178)
        running = false;
}
