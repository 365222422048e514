#pragma once
// How the voice pack's state reads where it is reported: the whole percentage of a download,
// the status words of the settings answer and the line of the status answer, and the size of
// the pack from its manifest. Main thread, like the pack.
#include "Tavlen/voice/pack/KokoroVoicePack.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen::KokoroVoiceStatus {

// The fraction (0 to 1) as a whole percentage, cut towards zero; numbers out of range are held
// to 0 and 100, and one that is no number reads 0.
int wholePercent(double fraction);
// wholePercent followed by "%": "42%".
std::string percentText(double fraction);

// "downloading", "failed", "not_downloaded", "downloaded".
std::string_view settingsWord(const KokoroVoicePack::State& state);
// The download's fraction while downloading, else nothing.
std::optional<double> settingsProgress(const KokoroVoicePack::State& state);
// "downloaded", "downloading 42%", else "not downloaded (add_voiceover download_voices=true, SIZE)"
// (without ", SIZE" while the size is unknown).
std::string statusLine(const KokoroVoicePack::State& state, const std::optional<std::string>& size);

// The bytes of every file the manifest lists.
std::int64_t manifestBytes(const KokoroVoiceManifest& manifest);
// Decimal units, no locale: "640 KB" (at least 1 KB), "333 MB", "1.2 GB".
std::string sizeText(std::int64_t bytes);
// The size of the pack as its manifest gives it: the installed one, else the one this run's
// install fetched, else the one in the resources; nothing when none is known.
std::optional<std::string> packSize(const KokoroVoicePack& pack);

}  // namespace tavlen::KokoroVoiceStatus
