/*
 * Turns a fragmented MP4 into one with a single ordinary movie header, in place and without moving
 * sample data. foldFragments maps the top-level boxes, loads the movie header and the fragment
 * headers into memory, and hands them to foldedHeader. That fills a map of Track records, first
 * with defaults from the old header, then through readFragment in file order, and writes the new
 * header through Out from those records. The result is appended and synced before the old headers
 * are relabelled as free space, so the chunk offsets, counted from the start of the file, stay
 * right throughout.
 */
#include "platform/capture/FoldedFragments.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform::capture {

namespace {

// A box of an in-memory piece of the file: its type, all of it, and what follows its header.
struct Box {
    // The three views point into the buffer that was parsed, so that buffer must outlive the Box.
    // `whole` serves for copying a box unchanged, `body` for parsing its fields or children.
    std::string_view type;
    std::string_view whole;
    std::string_view body;
};

// A top-level box of the file itself.
struct FileBox {
    // A copy, unlike in Box: the eight header bytes it comes from are gone after each step of the
    // scan.
    std::string type;
    std::uint64_t at = 0;
    std::uint64_t size = 0;
};

// Reads a big-endian number of `count` bytes, at most 8; the bytes 00 00 01 02 give 258. It checks
// no bounds, so the caller must know that `at + count` lies within `bytes`, or go through field().
std::uint64_t be(std::string_view bytes, std::size_t at, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
    return value;
}

// The boxes that tile `body`; nothing when they do not.
std::optional<std::vector<Box>> children(std::string_view body) {
    std::vector<Box> boxes;
    std::size_t at = 0;
    while (at < body.size()) {
        // Fewer than 8 bytes left cannot hold a size and a type, so the body is not a clean row of
        // boxes.
        if (body.size() - at < 8) return std::nullopt;
        std::uint64_t size = be(body, at, 4);
        std::size_t header = 8;
        // A 32-bit size of 1 means that the real size follows the type as 64 bits, which makes the
        // header 16 bytes long.
        if (size == 1) {
            if (body.size() - at < 16) return std::nullopt;
            size = be(body, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            // Size 0 means the box runs to the end of what encloses it, here the end of `body`.
            size = body.size() - at;
        }
        // The lower bound keeps `size - header` from wrapping below zero and makes each round
        // advance by at least 8 bytes, so the loop ends. The upper bound is compared by
        // subtraction, as `at + size` could overflow with a 64-bit size.
        if (size < header || size > body.size() - at) return std::nullopt;
        boxes.push_back({body.substr(at + 4, 4), body.substr(at, size), body.substr(at + header, size - header)});
        at += size;
    }
    return boxes;
}

// Gives the first box of that type, or null. The pointer goes into `boxes` and is good only while
// that vector lives unchanged.
const Box* find(const std::vector<Box>& boxes, std::string_view type) {
    for (const auto& box : boxes)
        if (box.type == type) return &box;
    return nullptr;
}

// A field of a full box's body, or nothing when the body is too short for it.
std::optional<std::uint64_t> field(std::string_view body, std::size_t at, int count) {
    // `at` counts from the start of the body, so the version and flags take bytes 0 to 3 and the
    // first real field sits at 4.
    if (body.size() < at + static_cast<std::size_t>(count)) return std::nullopt;
    return be(body, at, count);
}

// One sample with the fragment's defaults and overrides already resolved. Times are in the track's
// own timescale; the composition offset is signed because run versions other than 0 may store
// negative ones.
struct Sample {
    std::uint64_t dts = 0;
    std::uint32_t duration = 0;
    std::uint32_t size = 0;
    bool sync = true;
    std::int64_t compositionOffset = 0;
};

// What is gathered about one track across the fragments. The defaults must be set before the first
// readFragment call; `nextDts` carries the running decode time from run to run, and over to the
// next fragment if that one states no start time.
struct Track {
    std::uint32_t timescale = 0;
    std::uint32_t defaultDuration = 0;
    std::uint32_t defaultSize = 0;
    std::uint32_t defaultFlags = 0;
    std::uint64_t nextDts = 0;
    std::vector<Sample> samples;
    std::vector<std::pair<std::uint64_t, std::uint32_t>> chunks;  // file offset, samples
    std::uint64_t firstDts() const { return samples.empty() ? 0 : samples.front().dts; }
    // From the start of the first sample to the end of the last: samples at 3000 and 6000, each
    // lasting 3000, give 6000 + 3000 - 3000 = 6000. The time before the first sample is left out
    // and is handled as a delay by foldedHeader.
    std::uint64_t mediaDuration() const {
        return samples.empty() ? 0 : samples.back().dts + samples.back().duration - samples.front().dts;
    }
};

// The bit in a sample's flags that marks it as not a sync sample, meaning that decoding cannot
// start there.
constexpr std::uint32_t kNonSync = 0x10000;

// One fragment's samples added to their tracks; false when it holds what this does not know.
bool readFragment(std::string_view moof, std::uint64_t moofAt, std::uint64_t fileSize, std::map<std::uint32_t, Track>& tracks) {
    // `moof` is the box without its 8-byte header, while `moofAt` is where the whole box starts in
    // the file, since data offsets count from there. On false, the tracks may already hold part of
    // the fragment, so the caller must drop them.
    const auto kids = children(moof);
    if (!kids) return false;
    for (const auto& traf : *kids) {
        if (traf.type != "traf") continue;
        const auto parts = children(traf.body);
        if (!parts) return false;
        const Box* tfhd = find(*parts, "tfhd");
        // Eight bytes hold the version and flags and the track id, both read below without a
        // further check.
        if (!tfhd || tfhd->body.size() < 8) return false;
        const auto flags = static_cast<std::uint32_t>(be(tfhd->body, 0, 4) & 0xffffff);
        const auto it = tracks.find(static_cast<std::uint32_t>(be(tfhd->body, 4, 4)));
        if (it == tracks.end()) return false;
        Track& track = it->second;
        std::size_t at = 8;
        std::uint64_t base = moofAt;  // every fragment of this writer counts from its moof
        // The values for a sample come in layers: the movie header's defaults here, then the
        // fragment's own, then those of the single sample.
        std::uint32_t duration = track.defaultDuration;
        std::uint32_t size = track.defaultSize;
        std::uint32_t sampleFlags = track.defaultFlags;
        // The optional fields in the order in which they are stored, as flag bit and width. Each
        // one present moves `at` on, even the 0x2 field whose value is not used, or the later ones
        // would be read from the wrong place. With bits 0x2 and 0x8 set, the duration is at 8 + 4
        // = 12.
        const std::pair<std::uint32_t, int> present[] = {{0x1, 8}, {0x2, 4}, {0x8, 4}, {0x10, 4}, {0x20, 4}};
        for (const auto& [bit, width] : present) {
            if (!(flags & bit)) continue;
            const auto value = field(tfhd->body, at, width);
            if (!value) return false;
            if (bit == 0x1) base = *value;
            if (bit == 0x8) duration = static_cast<std::uint32_t>(*value);
            if (bit == 0x10) size = static_cast<std::uint32_t>(*value);
            if (bit == 0x20) sampleFlags = static_cast<std::uint32_t>(*value);
            at += static_cast<std::size_t>(width);
        }
        if (!(flags & 0x1) && !(flags & 0x20000) && &traf != &kids->front()) return false;
        // A stated start time replaces the running one; version 1 stores it in 8 bytes, otherwise
        // it has 4. Without this box the samples follow on from the preceding fragment.
        if (const Box* tfdt = find(*parts, "tfdt")) {
            const auto version = field(tfdt->body, 0, 1);
            const auto time = version ? field(tfdt->body, 4, *version == 1 ? 8 : 4) : std::nullopt;
            if (!time) return false;
            track.nextDts = *time;
        }
        // Set once per track fragment, not per run: a run without an offset of its own starts
        // where the run before it ended.
        std::uint64_t dataAt = base;
        for (const auto& trun : *parts) {
            if (trun.type != "trun") continue;
            const auto head = field(trun.body, 0, 4);
            const auto count = field(trun.body, 4, 4);
            if (!head || !count) return false;
            const int version = static_cast<int>(*head >> 24);
            const auto runFlags = static_cast<std::uint32_t>(*head & 0xffffff);
            std::size_t p = 8;
            if (runFlags & 0x1) {
                const auto offset = field(trun.body, p, 4);
                if (!offset) return false;
                // The offset is a signed 32-bit number, so it is sign-extended before the
                // addition. With a base of 5000, an offset of 120 puts the data at 5120 and one of
                // -8 at 4992.
                dataAt = base + static_cast<std::uint64_t>(static_cast<std::int64_t>(static_cast<std::int32_t>(*offset)));
                p += 4;
            }
            // Flags that hold for the first sample of the run alone, typically a key frame
            // followed by samples that share the default flags.
            std::optional<std::uint32_t> firstFlags;
            if (runFlags & 0x4) {
                const auto value = field(trun.body, p, 4);
                if (!value) return false;
                firstFlags = static_cast<std::uint32_t>(*value);
                p += 4;
            }
            // Bytes per sample entry: each of the four optional fields takes 4. Run flags with
            // 0x100 and 0x200 set give 8 bytes, and none of them set gives 0, so that the defaults
            // serve for all the samples.
            const std::size_t entry = 4 * static_cast<std::size_t>(((runFlags & 0x100) != 0) + ((runFlags & 0x200) != 0) +
                                                                 ((runFlags & 0x400) != 0) + ((runFlags & 0x800) != 0));
            // Checks the room for all the entries at once, which is why the loop can read them
            // with be() directly.
            if ((trun.body.size() - p) < *count * entry) return false;
            // The samples of a run lie back to back, so each run that has any becomes one chunk of
            // the new table.
            if (*count > 0) track.chunks.emplace_back(dataAt, static_cast<std::uint32_t>(*count));
            for (std::uint64_t i = 0; i < *count; ++i) {
                Sample sample;
                sample.duration = duration;
                sample.size = size;
                std::uint32_t these = i == 0 && firstFlags ? *firstFlags : sampleFlags;
                if (runFlags & 0x100) sample.duration = static_cast<std::uint32_t>(be(trun.body, p, 4)), p += 4;
                if (runFlags & 0x200) sample.size = static_cast<std::uint32_t>(be(trun.body, p, 4)), p += 4;
                if (runFlags & 0x400) {
                    const auto value = static_cast<std::uint32_t>(be(trun.body, p, 4));
                    p += 4;
                    // The first sample's special flags win over its entry, but the entry must
                    // still be read to keep `p` in step.
                    if (!(i == 0 && firstFlags)) these = value;
                }
                if (runFlags & 0x800) {
                    const auto value = static_cast<std::uint32_t>(be(trun.body, p, 4));
                    p += 4;
                    // Version 0 offsets are unsigned, others signed: 0xFFFFFC18 is 4294966296 in
                    // the first case and -1000 in the second.
                    sample.compositionOffset = version == 0 ? static_cast<std::int64_t>(value)
                                                            : static_cast<std::int64_t>(static_cast<std::int32_t>(value));
                }
                sample.sync = !(these & kNonSync);
                sample.dts = track.nextDts;
                track.nextDts += sample.duration;
                // A sample that reaches beyond the end of the file makes the whole fold fail, so
                // the new tables never point outside it.
                if (dataAt + sample.size > fileSize) return false;
                dataAt += sample.size;
                track.samples.push_back(sample);
            }
        }
    }
    return true;
}

// Builds nested boxes in memory. begin() leaves a gap for the size and end() fills it in, so each
// begin() or beginFull() needs its own end(), the innermost box closing first.
class Out {
public:
    void u8(std::uint64_t v) { bytes_.push_back(static_cast<char>(v & 0xff)); }
    // Keeps the low 32 bits of `v`, the most significant byte first; what lies above them is
    // dropped without notice.
    void u32(std::uint64_t v) {
        for (int shift = 24; shift >= 0; shift -= 8) u8(v >> shift);
    }
    void u64(std::uint64_t v) {
        u32(v >> 32);
        u32(v & 0xffffffffu);
    }
    void raw(std::string_view bytes) { bytes_.append(bytes); }
    void begin(std::string_view type) {
        open_.push_back(bytes_.size());
        u32(0);
        raw(type);
    }
    void beginFull(std::string_view type, int version, std::uint32_t flags = 0) {
        begin(type);
        u32(static_cast<std::uint64_t>(version) << 24 | flags);
    }
    // The size counts from the box's first byte, header included: begun at 100 and ended at 124,
    // the bytes 100 to 103 receive 24. It is a 32-bit size, so a box must stay below 4 GiB.
    void end() {
        const std::size_t at = open_.back();
        open_.pop_back();
        const std::uint64_t size = bytes_.size() - at;
        for (int i = 0; i < 4; ++i) bytes_[at + static_cast<std::size_t>(i)] = static_cast<char>(size >> (24 - 8 * i) & 0xff);
    }
    const std::string& bytes() const { return bytes_; }

private:
    std::string bytes_;
    std::vector<std::size_t> open_;
};

// mvhd, tkhd or mdhd with its duration set, widened to 64-bit times when it does not fit.
void writeWithDuration(Out& out, const Box& box, std::uint64_t duration) {
    const bool tkhd = box.type == "tkhd";
    const std::string_view body = box.body;
    const int version = static_cast<int>(be(body, 0, 1));
    // Fields after the times and before the duration: timescale, or track id and a reserved word.
    const std::size_t between = tkhd ? 8 : 4;
    // Creation and modification time, 8 bytes each in version 1 and 4 each in version 0.
    const std::size_t times = version == 1 ? 16 : 8;
    // For version 0 this comes to 4 + 8 + 4 = 16 in mvhd and mdhd, and 4 + 8 + 8 = 20 in tkhd.
    const std::size_t durationAt = 4 + times + between;
    const std::size_t rest = durationAt + (version == 1 ? 8 : 4);
    const bool wide = version == 1 || duration > 0xffffffffu;
    out.begin(box.type);
    // Only the version byte may change; the flags are kept, as in tkhd they say whether the track
    // is enabled.
    out.u32((wide ? 1ull : 0ull) << 24 | (be(body, 0, 4) & 0xffffff));
    for (std::size_t t = 0; t < 2; ++t) {
        const std::uint64_t value = version == 1 ? be(body, 4 + 8 * t, 8) : be(body, 4 + 4 * t, 4);
        if (wide) out.u64(value); else out.u32(value);
    }
    out.raw(body.substr(4 + times, between));
    if (wide) out.u64(duration); else out.u32(duration);
    out.raw(body.substr(rest));
    out.end();
}

// Whether the body reaches past the duration, so that its fields can be read at fixed offsets.
// Version 0 needs 12 + 4 + 4 = 20 bytes, or 24 for tkhd; versions other than 0 and 1 are refused
// because their layout is not known here.
bool headerFits(const Box& box) {
    if (box.body.empty()) return false;
    const int version = static_cast<int>(be(box.body, 0, 1));
    const std::size_t needed = (version == 1 ? 20 : 12) + (box.type == "tkhd" ? 8 : 4) + (version == 1 ? 8 : 4);
    return (version == 0 || version == 1) && box.body.size() >= needed;
}

// Writes the sample table anew from the gathered samples and keeps the old sample descriptions,
// without which nothing could be decoded. foldedHeader has made sure that there is one.
void writeSampleTable(Out& out, const std::vector<Box>& kids, const Track& track) {
    out.begin("stbl");
    for (const auto& kid : kids)
        if (kid.type == "stsd") out.raw(kid.whole);
    const auto& samples = track.samples;

    // Neighbours of equal duration share an entry: 512, 512, 500 become (2, 512) and (1, 500).
    std::vector<std::pair<std::uint32_t, std::uint32_t>> runs;  // count, duration
    for (const auto& s : samples) {
        if (!runs.empty() && runs.back().second == s.duration) ++runs.back().first;
        else runs.emplace_back(1, s.duration);
    }
    out.beginFull("stts", 0);
    out.u32(runs.size());
    for (const auto& [count, duration] : runs) out.u32(count), out.u32(duration);
    out.end();

    bool shifted = false;
    bool negative = false;
    for (const auto& s : samples) shifted |= s.compositionOffset != 0, negative |= s.compositionOffset < 0;
    // Without this table the composition times equal the decode times, so it is left out when no
    // sample is shifted. A single negative offset calls for version 1, whose offsets are signed.
    if (shifted) {
        std::vector<std::pair<std::uint32_t, std::int64_t>> offsets;
        for (const auto& s : samples) {
            if (!offsets.empty() && offsets.back().second == s.compositionOffset) ++offsets.back().first;
            else offsets.emplace_back(1, s.compositionOffset);
        }
        out.beginFull("ctts", negative ? 1 : 0);
        out.u32(offsets.size());
        for (const auto& [count, offset] : offsets) out.u32(count), out.u32(static_cast<std::uint32_t>(offset));
        out.end();
    }

    bool allSync = true;
    for (const auto& s : samples) allSync &= s.sync;
    // A missing stss means that every sample is a sync sample, so it is written only when some are
    // not. Its sample numbers count from 1.
    if (!allSync) {
        std::vector<std::uint32_t> sync;
        for (std::size_t i = 0; i < samples.size(); ++i)
            if (samples[i].sync) sync.push_back(static_cast<std::uint32_t>(i + 1));
        out.beginFull("stss", 0);
        out.u32(sync.size());
        for (const auto n : sync) out.u32(n);
        out.end();
    }

    // An entry covers the chunks from its first one up to the next entry: chunks of 30, 30 and 12
    // samples give (1, 30) and (3, 12). The 1 written after each pair picks the first sample
    // description.
    std::vector<std::pair<std::uint32_t, std::uint32_t>> perChunk;  // first chunk, samples
    for (std::size_t c = 0; c < track.chunks.size(); ++c)
        if (perChunk.empty() || perChunk.back().second != track.chunks[c].second)
            perChunk.emplace_back(static_cast<std::uint32_t>(c + 1), track.chunks[c].second);
    out.beginFull("stsc", 0);
    out.u32(perChunk.size());
    for (const auto& [first, count] : perChunk) out.u32(first), out.u32(count), out.u32(1);
    out.end();

    out.beginFull("stsz", 0);
    // A common size of 0 says that the samples have individual sizes, which follow.
    out.u32(0);
    out.u32(samples.size());
    for (const auto& s : samples) out.u32(s.size);
    out.end();

    // Offsets are always written as 64 bits, so the place of a chunk in a large file needs no
    // special case.
    out.beginFull("co64", 0);
    out.u32(track.chunks.size());
    for (const auto& [offset, count] : track.chunks) out.u64(offset);
    out.end();

    // What else the table held (sample groups, say) describes no sample yet: kept as it is.
    for (const auto& kid : kids) {
        // The tables written above are skipped here, in both forms of the chunk offsets, or the
        // track would carry two of a kind.
        const auto t = kid.type;
        if (t != "stsd" && t != "stts" && t != "ctts" && t != "stss" && t != "stsc" && t != "stsz" && t != "stco" && t != "co64")
            out.raw(kid.whole);
    }
    out.end();
}

// value·to/from, rounded up; the quotient and remainder apart, so that no product overflows.
std::uint64_t rescaleUp(std::uint64_t value, std::uint32_t from, std::uint32_t to) {
    if (from == 0) return 0;
    // For 90001 from 30000 to 1000 ticks a second: whole = 3 and rest = 1, so 3000 + (1000 +
    // 29999) / 30000 = 3001. The rest is below `from`, so its product of two 32-bit numbers fits
    // in 64 bits.
    const std::uint64_t whole = value / from;
    const std::uint64_t rest = value % from;
    return whole * to + (rest * to + from - 1) / from;
}

// The new movie header, from the first one (its tracks' descriptions) and the fragments' samples.
std::optional<std::string> foldedHeader(std::string_view moov, std::map<std::uint32_t, Track>& tracks,
                                        const std::vector<std::pair<std::uint64_t, std::string>>& moofs, std::uint64_t fileSize) {
    const auto kids = children(moov);
    if (!kids) return std::nullopt;
    const Box* mvhd = find(*kids, "mvhd");
    if (!mvhd || !headerFits(*mvhd)) return std::nullopt;
    const bool mvhdWide = be(mvhd->body, 0, 1) == 1;
    // The timescale follows the version and flags and the two times: 4 + 8 = 12 in version 0, 4 +
    // 16 = 20 in version 1. In tkhd the track id has that same place.
    const auto movieScale = static_cast<std::uint32_t>(be(mvhd->body, mvhdWide ? 20 : 12, 4));
    if (movieScale == 0) return std::nullopt;

    // The tracks and their defaults.
    std::map<std::uint32_t, std::uint32_t> trackOf;  // trak's index -> id
    for (std::size_t i = 0; i < kids->size(); ++i) {
        const Box& trak = (*kids)[i];
        if (trak.type != "trak") continue;
        const auto parts = children(trak.body);
        if (!parts) return std::nullopt;
        const Box* tkhd = find(*parts, "tkhd");
        const Box* mdia = find(*parts, "mdia");
        if (!tkhd || !mdia || !headerFits(*tkhd)) return std::nullopt;
        const auto media = children(mdia->body);
        if (!media) return std::nullopt;
        const Box* mdhd = find(*media, "mdhd");
        if (!mdhd || !headerFits(*mdhd)) return std::nullopt;
        const auto id = static_cast<std::uint32_t>(be(tkhd->body, be(tkhd->body, 0, 1) == 1 ? 20 : 12, 4));
        Track track;
        track.timescale = static_cast<std::uint32_t>(be(mdhd->body, be(mdhd->body, 0, 1) == 1 ? 20 : 12, 4));
        // A timescale of zero would make every duration of the track meaningless, and rescaleUp
        // would turn them all into 0.
        if (track.timescale == 0) return std::nullopt;
        tracks[id] = track;
        trackOf[static_cast<std::uint32_t>(i)] = id;
    }
    // The defaults must be in place before the fragments are read, as readFragment copies them for
    // each track fragment. Without an mvex they stay 0.
    if (const Box* mvex = find(*kids, "mvex")) {
        const auto extends = children(mvex->body);
        if (!extends) return std::nullopt;
        for (const auto& trex : *extends) {
            if (trex.type != "trex" || trex.body.size() < 24) continue;
            const auto it = tracks.find(static_cast<std::uint32_t>(be(trex.body, 4, 4)));
            if (it == tracks.end()) continue;
            it->second.defaultDuration = static_cast<std::uint32_t>(be(trex.body, 12, 4));
            it->second.defaultSize = static_cast<std::uint32_t>(be(trex.body, 16, 4));
            it->second.defaultFlags = static_cast<std::uint32_t>(be(trex.body, 20, 4));
        }
    }
    // In file order, since a fragment without a start time continues from the one before it.
    for (const auto& [at, bytes] : moofs) {
        const auto body = std::string_view(bytes).substr(8);
        if (!readFragment(body, at, fileSize, tracks)) return std::nullopt;
    }

    // A fragment's start time says where its first sample lies: the sample before it lasts
    // until then, whatever length it was written with.
    for (auto& [id, track] : tracks) {
        auto& samples = track.samples;
        for (std::size_t i = 0; i + 1 < samples.size(); ++i) {
            // The sample table stores 32-bit durations rather than times, so decode times must
            // rise strictly and by no more than fits. Samples at 0 and 1050 give the first a
            // duration of 1050 even if it was written as 1000; the last sample keeps its own.
            if (samples[i + 1].dts <= samples[i].dts || samples[i + 1].dts - samples[i].dts > 0xffffffffu) return std::nullopt;
            samples[i].duration = static_cast<std::uint32_t>(samples[i + 1].dts - samples[i].dts);
        }
    }

    // The movie lasts until the track that ends latest, each track's delay included.
    std::uint64_t movieDuration = 0;
    for (const auto& [id, track] : tracks)
        movieDuration = std::max(movieDuration, rescaleUp(track.firstDts() + track.mediaDuration(), track.timescale, movieScale));

    Out out;
    out.begin("moov");
    for (std::size_t i = 0; i < kids->size(); ++i) {
        const Box& kid = (*kids)[i];
        if (kid.type == "mvex") continue;  // no fragments any more
        if (kid.type == "mvhd") {
            writeWithDuration(out, kid, movieDuration);
            continue;
        }
        if (kid.type != "trak") {
            out.raw(kid.whole);
            continue;
        }
        // The first pass made an entry for each trak or gave up, so the lookup by index finds the
        // right track.
        const Track& track = tracks[trackOf[static_cast<std::uint32_t>(i)]];
        const std::uint64_t inMovie = rescaleUp(track.mediaDuration(), track.timescale, movieScale);
        const std::uint64_t delay = rescaleUp(track.firstDts(), track.timescale, movieScale);
        const auto parts = children(kid.body);
        if (!parts) return std::nullopt;
        // A track that brings its own edit list keeps it as it is; a second one beside it would
        // contradict it.
        const bool ownEdits = find(*parts, "edts") != nullptr;
        out.begin("trak");
        for (const auto& part : *parts) {
            if (part.type == "tkhd") {
                // The track header counts in the movie's timescale and includes the delay, while
                // the media header below counts in the track's own and does not.
                writeWithDuration(out, part, delay + inMovie);
                // A track whose first sample comes after time zero starts with an empty edit.
                if (!ownEdits && track.firstDts() > 0) {
                    out.begin("edts");
                    out.beginFull("elst", 1);
                    out.u32(2);
                    // A media time of all ones, -1, marks the empty edit that lasts for `delay`;
                    // the next entry plays the media from its start at normal rate, 0x10000 being
                    // 1.0 in 16.16 fixed point. Without them the track would begin at zero, as the
                    // sample table holds no start time.
                    out.u64(delay), out.u64(~std::uint64_t{0}), out.u32(0x10000);
                    out.u64(inMovie), out.u64(0), out.u32(0x10000);
                    out.end();
                    out.end();
                }
            } else if (part.type == "mdia") {
                const auto mediaParts = children(part.body);
                if (!mediaParts) return std::nullopt;
                out.begin("mdia");
                for (const auto& media : *mediaParts) {
                    if (media.type == "mdhd") {
                        writeWithDuration(out, media, track.mediaDuration());
                    } else if (media.type == "minf") {
                        const auto info = children(media.body);
                        if (!info) return std::nullopt;
                        out.begin("minf");
                        for (const auto& item : *info) {
                            if (item.type != "stbl") {
                                out.raw(item.whole);
                                continue;
                            }
                            const auto table = children(item.body);
                            if (!table || !find(*table, "stsd")) return std::nullopt;
                            writeSampleTable(out, *table, track);
                        }
                        out.end();
                    } else {
                        out.raw(media.whole);
                    }
                }
                out.end();
            } else {
                out.raw(part.whole);
            }
        }
        out.end();
    }
    out.end();
    return out.bytes();
}

// Reads exactly `count` bytes or fails; pread may return fewer, hence the loop. An error and the
// end of the file both count as failure, and the contents of `into` are then not to be used.
bool readAt(int fd, std::uint64_t at, std::string& into, std::size_t count) {
    into.resize(count);
    std::size_t done = 0;
    while (done < count) {
        const ssize_t n = ::pread(fd, into.data() + done, count - done, static_cast<off_t>(at + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// The counterpart of readAt: goes on after a short write. On false, part of the bytes may already
// be in the file.
bool writeAt(int fd, std::uint64_t at, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.data() + done, bytes.size() - done, static_cast<off_t>(at + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Closes the file on each way out of foldFragments. It must not be copied, or the same descriptor
// would be closed twice.
struct Descriptor {
    int fd = -1;
    ~Descriptor() {
        if (fd >= 0) ::close(fd);
    }
};

}  // namespace

// True once the file has its single header. All the checks and the building of the header come
// before the first change, so a refusal up to that point leaves the file as it was.
bool foldFragments(const std::filesystem::path& file) {
    Descriptor f;
    // O_NOFOLLOW refuses a path whose last part is a symbolic link, and the check below refuses
    // what is not a regular file.
    f.fd = ::open(file.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW);
    if (f.fd < 0) return false;
    struct stat st {};
    if (::fstat(f.fd, &st) != 0 || !S_ISREG(st.st_mode)) return false;
    const auto size = static_cast<std::uint64_t>(st.st_size);

    // Reads only the headers and hops from box to box by size, so the media data is never loaded,
    // however long the recording.
    std::vector<FileBox> boxes;
    for (std::uint64_t at = 0; at < size;) {
        std::string head;
        if (size - at < 8 || !readAt(f.fd, at, head, 8)) return false;
        std::uint64_t boxSize = be(head, 0, 4);
        if (boxSize == 1) {
            std::string wide;
            if (size - at < 16 || !readAt(f.fd, at + 8, wide, 8)) return false;
            boxSize = be(wide, 0, 8);
        }
        if (boxSize < 8 || boxSize > size - at) return false;  // torn, or sized "to the end"
        boxes.push_back({head.substr(4, 4), at, boxSize});
        at += boxSize;
    }

    // These point into `boxes`, which must not grow from here on.
    const FileBox* moov = nullptr;
    const FileBox* mfra = nullptr;
    std::vector<std::pair<std::uint64_t, std::string>> moofs;
    constexpr std::uint64_t kMaxHeader = 64ull << 20;  // far above any header of this writer
    for (const auto& box : boxes) {
        if (box.type == "moov") {
            // One movie header, ahead of all the fragments, is the only layout accepted.
            if (moov || !moofs.empty()) return false;
            moov = &box;
        } else if (box.type == "moof") {
            if (!moov || box.size > kMaxHeader) return false;
            std::string bytes;
            if (!readAt(f.fd, box.at, bytes, box.size)) return false;
            if (be(bytes, 0, 4) == 1) return false;  // a wide header: no fragment of this writer
            moofs.emplace_back(box.at, std::move(bytes));
        } else if (box.type == "mfra") {
            mfra = &box;
        }
    }
    // An already folded file ends here too: its moofs are now free boxes, so there is nothing left
    // to fold.
    if (!moov || moofs.empty() || moov->size > kMaxHeader) return false;
    // The fragment index must be the last box, because the file is cut off where it starts and
    // whatever followed would be lost.
    if (mfra && mfra->at + mfra->size != size) return false;
    std::string first;
    if (!readAt(f.fd, moov->at, first, moov->size)) return false;
    // A 16-byte header would break the fixed skip of 8 bytes below, as with the moofs above.
    if (be(first, 0, 4) == 1) return false;

    std::map<std::uint32_t, Track> tracks;
    const auto header = foldedHeader(std::string_view(first).substr(8), tracks, moofs, size);
    if (!header) return false;

    // The new header goes where the fragment index was; until the old headers are freed the
    // file still reads as fragments (a reader takes the first movie header).
    const std::uint64_t end = mfra ? mfra->at : size;
    if (::ftruncate(f.fd, static_cast<off_t>(end)) != 0) return false;
    // The sync must come before the relabelling: otherwise the old headers could be gone from the
    // disk while the new one has not reached it.
    if (!writeAt(f.fd, end, *header) || ::fdatasync(f.fd) != 0) {
        if (::ftruncate(f.fd, static_cast<off_t>(end)) != 0) return false;
        return false;
    }
    // Only the four type bytes change. The sizes stay, so the boxes still tile the file and the
    // media data keeps its offsets. The old movie header goes last, which makes the appended one
    // the first that a reader finds.
    for (const auto& [at, bytes] : moofs)
        if (!writeAt(f.fd, at + 4, "free")) return false;
    return writeAt(f.fd, moov->at + 4, "free");
}

}  // namespace platform::capture
