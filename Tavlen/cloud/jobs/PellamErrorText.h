#pragma once
// The one wording of an error from the cloud service's client, for the AI and for the panels: a
// request failure as the job runner words it ("Could not reach Pellam: …"), any other error its
// own description.
#include <exception>
#include <string>

namespace tavlen {

// PellamFailure: the runner's request-failure message; any other std::exception its what();
// anything else (or no error at all) a fixed text.
std::string pellamErrorText(const std::exception_ptr& error);

}  // namespace tavlen
