// The old name of audio/resample.h, kept only while the sound layer's own
// includes still use it; include audio/resample.h instead.
#pragma once

#include "audio/resample.h"
