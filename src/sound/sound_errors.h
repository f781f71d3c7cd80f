// The sound layer's error codes and their fixed English texts, made from one
// table: each line gives a code, its number and its text, so a new code can never
// move another's text. Needs nothing.
#pragma once

namespace canopy {

// X(name, number, text). The numbers are what lastError() returns and must stay as
// they are; the texts are printed exactly as written.
#define CANOPY_SOUND_ERRORS(X)                                                                     \
    X(kSoundOk, 0, "No errors")                                                                    \
    /* a set-up call after init */                                                                 \
    X(kSoundAlreadyInitialised, 1,                                                                 \
      "Cannot call this command after FSOUND_Init.  Call FSOUND_Close first.")                     \
    X(kSoundNotInitialised, 2, "This command failed because FSOUND_Init was not called")           \
    X(kSoundInitFailed, 3, "Error initializing output device.")                                    \
    X(kSoundOutputBusy, 4, "The output device is already in use and cannot be reused.")            \
    X(kSoundPlayFailed, 5, "Playing the sound failed.")                                            \
    X(kSoundFormatUnsupported, 6,                                                                  \
      "Soundcard does not support the features needed for this soundsystem (16bit "                \
      "stereo output)")                                                                            \
    X(kSoundCooperativeLevel, 7, "Error setting cooperative level for hardware.")                  \
    X(kSoundBufferFailed, 8, "Error creating hardware sound buffer.")                              \
    X(kSoundFileNotFound, 9, "File not found")                                                     \
    X(kSoundFileFormat, 10, "Unknown file format")                                                 \
    X(kSoundFileLoad, 11, "Error loading file")                                                    \
    X(kSoundNoMemory, 12, "Not enough memory ")                                                    \
    X(kSoundVersion, 13, "The version number of this file format is not supported")                \
    X(kSoundInvalidParameter, 14, "An invalid parameter was passed to this function")              \
    X(kSoundNoEffects, 15, "Tried to use an EAX command on a non EAX enabled channel or output.")  \
    X(kSoundNoFreeChannel, 16, "Failed to allocate a new channel")                                 \
    X(kSoundNoRecording, 17, "Recording not supported on this device")                             \
    X(kSoundCodecMissing, 18, "Required Mediaplayer codec is not installed")

enum SoundErrorCode : int {
#define CANOPY_SOUND_ERROR_CODE(name, number, text) name = number,
    CANOPY_SOUND_ERRORS(CANOPY_SOUND_ERROR_CODE)
#undef CANOPY_SOUND_ERROR_CODE
};

// The fixed text of a code, or "Unknown error" for a number no code has.
const char* soundErrorText(int code);

} // namespace canopy
