#pragma once
// How a transcription run that threw ended: cancelled (by its caller, or by the audio read or
// mixdown under it), or failed with the error's own text. The editor's task and the AI's
// transcription job read their endings the same way.
#include <exception>
#include <string>

namespace tavlen::TranscriptionErrors {

bool isCancellation(std::exception_ptr error);
// The error's text, or `fallback` for an error that carries none.
std::string message(std::exception_ptr error, const std::string& fallback);

}  // namespace tavlen::TranscriptionErrors
