/*
 * Reads a subtitle file into a parsed document or a failure text, and words what was cut from a
 * document to keep it within bounds. readSubtitleFile does its work on the calling thread;
 * readSubtitleFileAsync runs the same function on a queue and brings the result back to the main
 * thread. The two note functions read no file: they turn the counts and first examples in a hold
 * record into sentences.
 */
#include "Tavlen/editor/import/SubtitleFileRead.h"

#include "Tavlen/editor/import/MediaImportRules.h"
#include "model/project/Localized.h"
#include "Tavlen/media/read/MainThread.h"
#include "Tavlen/media/read/MediaRead.h"
#include "core/coding/TextLimit.h"
#include "core/coding/TimeLimit.h"
#include "core/subtitles/SubtitleFormat.h"
#include "core/subtitles/SubtitleParser.h"
#include "core/subtitles/TextDecoding.h"
#include "core/subtitles/Timecode.h"
#include "platform/text/DecimalText.h"
#include "platform/text/Elided.h"
#include "platform/system/RegularFile.h"

#include <QObject>
#include <QPointer>

#include <fstream>
#include <memory>

namespace fs = std::filesystem;

namespace tavlen {

namespace {

// Built on first use and shared by every later call, so all background reads go through one queue.
OperationQueue& subtitleReadQueue() {
    static OperationQueue queue("Tavlen.SubtitleRead", 1);
    return queue;
}

}  // namespace

// A file that is larger (or grows past the limit while it is read) is refused, and so is
// anything but a regular file, which could block the read (a pipe, a device).
SubtitleRead readSubtitleFile(const fs::path& file) {
    const std::string name = file.filename().string();
    const auto cannotOpen = [&] { return SubtitleRead{std::nullopt, localizedFormat("The file “%@” couldn’t be opened.", name)}; };
    const auto tooLarge = [&] { return SubtitleRead{std::nullopt, localizedFormat("%@ is too large to be a subtitle file.", name)}; };
    std::error_code ec;
    // Must come before the stream is opened, since opening a pipe can already block.
    if (platform::RegularFile::problem(file)) return cannotOpen();
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return cannotOpen();
    // Refuses by the reported size before any buffer is allocated. A file of exactly 8 MiB,
    // 8388608 bytes, still passes.
    if (size > MediaImportRules::kMaxSubtitleFileBytes) return tooLarge();
    std::ifstream in(file, std::ios::binary);
    if (!in) return cannotOpen();
    // One byte more than the limit, so that a file which grew after the size check shows itself:
    // 8388609 bytes read means too large, however much more there is.
    std::string bytes(static_cast<std::size_t>(MediaImportRules::kMaxSubtitleFileBytes) + 1, '\0');
    in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    // Tests bad() and not fail(), because a file shorter than the buffer ends the read with eofbit
    // and failbit set, which is the normal case here.
    if (in.bad()) return cannotOpen();
    // Cuts the zero filling down to what was really read; otherwise the decoder would get the
    // padding as text.
    bytes.resize(static_cast<std::size_t>(in.gcount()));
    if (bytes.size() > MediaImportRules::kMaxSubtitleFileBytes) return tooLarge();
    std::optional<std::string> decoded = TextDecoding::decode(std::move(bytes));
    // The system's own text for this read error, which names no file.
    if (!decoded)
        return {std::nullopt,
                localized("The file couldn’t be opened because the text encoding of its contents can’t be determined.")};
    // The format is chosen by the name alone, not by the contents.
    const SubtitleFormat format = SubtitleFormats::detect(name).value_or(SubtitleFormat::text);
    return {SubtitleParser::parse(*decoded, format, name), {}};
}

// held.texts counts the lines too, so only a surplus over held.lines speaks of other texts. With 2
// lines and 3 texts both sentences appear; with 2 and 2, only the one about lines.
std::optional<std::string> heldTextsNote(const SubtitleTextHold& held, const std::string& fileName) {
    if (!held.any()) return std::nullopt;
    const std::string most = TextLimit::shownCount(TextLimit::mostCharacters);
    std::string note;
    if (held.lines.size() == 1)
        note = localizedNumbered("Line %1$@ of “%2$@” held %3$@ characters, more than the %4$@ a text may hold; its first %4$@ are kept.",
                                 {std::to_string(held.lines.front()), fileName, TextLimit::shownCount(held.firstLineCharacters), most});
    else if (!held.lines.empty())
        note = localizedNumbered("%1$@ lines of “%2$@” held more than the %3$@ characters a text may hold, the first of them line %4$@; "
                                 "the first %3$@ characters of each are kept.",
                                 {TextLimit::shownCount(held.lines.size()), fileName, most, std::to_string(held.lines.front())});
    if (held.texts > held.lines.size()) {
        // The note is still empty when no line was held, and then needs no space in front.
        if (!note.empty()) note += " ";
        note += localizedNumbered("Other texts of “%1$@” (names, styles or its header) held more than the %2$@ characters a text "
                                  "may hold; the first %2$@ characters of each are kept.",
                                  {fileName, most});
    }
    return note;
}

// Line times and style numbers are reported independently, so the note may hold either sentence or
// both, the one about times first.
std::optional<std::string> heldNumbersNote(const SubtitleNumberHold& held, const std::string& fileName) {
    if (!held.any()) return std::nullopt;
    std::string note;
    // Times as a subtitle file writes them.
    const auto stamp = [](double seconds) { return Timecode::formatMillis(seconds, ','); };
    const std::string most = stamp(TimeLimit::maximumSeconds);
    // A single line is named with its time; for several, the count is given and only the first
    // line serves as the example.
    if (held.lines.size() == 1)
        note = localizedNumbered("Line %1$@ of “%2$@” runs to %3$@, past the %4$@ a time may reach; its times past it are now %4$@.",
                                 {std::to_string(held.lines.front()), fileName, stamp(held.firstLineTime), most});
    else if (!held.lines.empty())
        note = localizedNumbered("%1$@ lines of “%2$@” run past the %3$@ a time may reach, the first of them line %4$@ (to %5$@); "
                                 "their times past it are now %3$@.",
                                 {TextLimit::shownCount(held.lines.size()), fileName, most, std::to_string(held.lines.front()),
                                  stamp(held.firstLineTime)});
    if (held.styleNumbers > 0) {
        if (!note.empty()) note += " ";
        // The value as the file had it and the value now kept, so the user can see what changed.
        const std::string came = platform::text::decimalWithFraction(held.firstCame);
        const std::string now = platform::text::decimalWithFraction(held.firstNow);
        // A style's name comes from the file and may be long: quoted short.
        const std::string style = platform::text::shownText(held.firstStyle, 80);
        if (held.styleNumbers == 1)
            note += localizedNumbered("The %1$@ of style “%2$@” in “%3$@” was %4$@, outside what Orvik can draw; it is now %5$@.",
                                      {held.firstColumn, style, fileName, came, now});
        else
            note += localizedNumbered("%1$@ numbers of the styles in “%2$@” were outside what Orvik can draw, the first of them "
                                      "the %3$@ of style “%4$@” (%5$@, now %6$@); each is now within what Orvik can draw.",
                                      {TextLimit::shownCount(held.styleNumbers), fileName, held.firstColumn, style, came, now});
    }
    return note;
}

// The path is captured by value, as the caller's may be gone before the queue gets to it. A null
// context means that done is never called.
void readSubtitleFileAsync(const fs::path& file, QObject* context, std::function<void(SubtitleRead)> done) {
    QPointer<QObject> guard(context);
    // mutable lets done be moved on into the posted task; in a const lambda the move would quietly
    // become a copy.
    subtitleReadQueue().add([file, guard, done = std::move(done)]() mutable {
        // Held by shared pointer, so copying the posted task does not copy the document; it is
        // moved out once, into done.
        auto result = std::make_shared<SubtitleRead>(readSubtitleFile(file));
        MainThread::post([guard, result, done = std::move(done)] {
            // Checked here on the main thread, in the same task as the call, so a context living
            // on that thread cannot be destroyed between the two.
            if (guard) done(std::move(*result));
        });
    });
}

}  // namespace tavlen
