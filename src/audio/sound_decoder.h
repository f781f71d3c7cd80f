// The old name of audio/mp3_decoder.h, kept only while the sound layer's own
// includes still use it; include audio/mp3_decoder.h instead.
#pragma once

#include "audio/mp3_decoder.h"
