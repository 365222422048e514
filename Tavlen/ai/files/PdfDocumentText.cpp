/*
 * Extracts a PDF's text page by page through Poppler, joined by blank lines, and gives nullopt for
 * a file that cannot be opened or stays locked but throws ReadError for one too slow or too large.
 */
#include "Tavlen/ai/files/DocumentText.h"

#include <poppler-document.h>
#include <poppler-global.h>
#include <poppler-page.h>

#include <memory>
#include <mutex>

namespace tavlen::DocumentText {

namespace {

// Poppler reports every damaged object on standard error; a refusal says enough.
void quietPoppler() {
    static std::once_flag once;
    // The handler is global to Poppler, so setting it once per process is enough.
    std::call_once(once, [] { poppler::set_debug_error_function([](const std::string&, void*) {}, nullptr); });
}

}  // namespace

std::optional<PdfText> pdf(const std::filesystem::path& file) {
    quietPoppler();
    std::unique_ptr<poppler::document> document(poppler::document::load_from_file(file.string()));
    if (!document || document->is_locked()) return std::nullopt;
    PdfText result;
    result.pages = document->pages();
    const auto deadline = std::chrono::steady_clock::now() + mostTime;
    for (int index = 0; index < result.pages; ++index) {
        // The clock is read between pages, so a single slow page runs to its end before the bound
        // can stop the loop.
        if (std::chrono::steady_clock::now() > deadline)
            throw ReadError("its text took longer than " + std::to_string(mostTime.count()) + " seconds to read");
        std::unique_ptr<poppler::page> page(document->create_page(index));
        if (!page) continue;
        const poppler::byte_array bytes = page->text().to_utf8();
        if (index > 0) result.text += "\n\n";
        result.text.append(bytes.begin(), bytes.end());
        if (result.text.size() > mostBytes) throw ReadError("its text is larger than Orvik reads at once");
    }
    return result;
}

}  // namespace tavlen::DocumentText
