// Feeds arbitrary bytes through the font table readers of the subtitle font catalogue: as a
// whole font file (its faces and their cmap, name, OS/2 and head tables) and as each table alone.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "core/subtitles/SubtitleFontTables.h"
#include "fuzz/FuzzCheck.h"

using namespace tavlen;
namespace tables = SubtitleFontTables;

namespace {

void readTables(std::string_view bytes) {
    tables::cmapsAgree(bytes);
    tables::covers(bytes, U"中文字幕测试的一二三Az");
    const auto names = tables::familyNames(bytes);
    const auto family = tables::familyName(bytes);
    // The face's own name is one of its family names.
    if (family) FUZZ_CHECK(!names.empty());
    tables::winMetrics(bytes);
    tables::unitsPerEm(bytes);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    readTables(bytes);
    for (const auto& face : tables::faces(bytes)) {
        for (const auto& record : face) FUZZ_CHECK(record.offset <= size && record.length <= size - record.offset);
        for (std::uint32_t t : {tables::tag("cmap"), tables::tag("name"), tables::tag("OS/2"), tables::tag("head")})
            if (const auto found = tables::table(bytes, face, t)) {
                FUZZ_CHECK(found->data() >= bytes.data() && found->data() + found->size() <= bytes.data() + size);
                readTables(*found);
            }
    }
    return 0;
}
