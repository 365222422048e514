#pragma once
// Text boxes that edit a text of the project hold it to the bound a project keeps
// (TextLimit.h): what is typed, pasted or dropped past it is left out at once, from the end of
// what came in (the text around it stays), and the box says so through `said`. So a text the
// box took is the text the project saves and opens again.
#include <functional>
#include <string>

class QLineEdit;
class QPlainTextEdit;

namespace tavlen::TextBoxLimit {

using Said = std::function<void(const std::string& sentence)>;

// Call before anything else watches the box's text change, so that no watcher ever reads more
// than the bound. A line box takes the hold as its validator.
void hold(QPlainTextEdit& box, Said said);
void hold(QLineEdit& box, Said said);

// The sentence the boxes say.
std::string heldSentence();

}  // namespace tavlen::TextBoxLimit
