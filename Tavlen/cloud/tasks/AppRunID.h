#pragma once
// The identifier of this run of the application, and the project token built from it that AI
// clients see in a project's stamp and that every cloud task's owner carries.
#include <cstdint>
#include <string>

namespace tavlen {

// The first 8 characters of a UUID made once per run.
const std::string& appRunID();

// The run identifier, "-", and a project's document generation in decimal digits.
std::string appProjectToken(std::uint64_t documentGeneration);

}  // namespace tavlen
