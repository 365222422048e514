#pragma once
// How a line spoken by the on-device voice becomes a voice-over file: the samples are levelled
// and written as the AI's voice files are, and the word marks are timed on what the file holds.
#include "Tavlen/voice/speech/KokoroVoiceSpeech.h"

namespace tavlen::AIOnDeviceVoice {

// The writer the application hands to KokoroVoiceSpeech::shared() at start-up.
KokoroVoiceSpeech::LineWriter lineWriter();

}  // namespace tavlen::AIOnDeviceVoice
