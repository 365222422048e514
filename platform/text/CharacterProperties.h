#pragma once
// Unicode character properties that text rules test, from ICU's data.

namespace platform::text {

// General categories L (letters) and M (marks).
bool isLetterOrMark(char32_t c);
// General categories L, M and N (numbers).
bool isLetterMarkOrNumber(char32_t c);
// General categories L and N, marks left out.
bool isLetterOrNumber(char32_t c);
// The binary property Alphabetic.
bool isAlphabetic(char32_t c);
// General categories Cc (controls) and Cf (format characters).
bool isControlOrFormat(char32_t c);
// General categories P (punctuation) and S (symbols).
bool isPunctuationOrSymbol(char32_t c);
// General category P: Pc, Pd, Ps, Pe, Pi, Pf and Po.
bool isPunctuation(char32_t c);

}  // namespace platform::text
