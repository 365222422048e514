#pragma once
// The checks of one official render's kind, input files and parameters: pictures come only from
// original images this account uploaded, and the inputs, the mode and the counts agree.
#include "Tavlen/media/frames/PellamFilmError.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace tavlen {

// True for a durable "https" original-image file_url, false when the member is absent or null;
// throws for anything else.
bool officialImageURL(const mcpkit::JSONValue* value, const std::string& field);

// The number of image references in the array (0 when absent or null); throws at the first bad one.
std::size_t officialReferences(const mcpkit::JSONValue* value, const std::string& field);

// Whether any scalar of `text` is of the general category Cc or Cf.
bool containsControlCharacters(std::string_view text);

namespace film {
// The render's inputs (at `inputsField`), kind and params agree with the no-footage rule.
void validateRender(const mcpkit::JSONValue::Object& inputs, std::string_view kind,
                    const mcpkit::JSONValue::Object& params, const std::string& inputsField);
}  // namespace film

}  // namespace tavlen
