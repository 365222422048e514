#pragma once
// Mono float samples from one rate to another through libswresample, ends included.
#include <vector>

namespace platform::speech {

// Throws SpeechError (EspeakSpeech.h) when a rate is not in 1000–384000 or the resampler fails.
std::vector<float> resampleMono(const std::vector<float>& samples, int fromRate, int toRate);

}  // namespace platform::speech
