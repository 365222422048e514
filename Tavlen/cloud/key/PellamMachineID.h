#pragma once
// The machine identifier every cloud request carries: the machine's stable id, salted and
// hashed, so the service can tell machines apart without learning the id itself.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tavlen {

// The machine's id as the system keeps it (/etc/machine-id, else the D-Bus copy); none when
// neither holds a non-empty line.
std::optional<std::string> platformUUID(const std::filesystem::path& file = "/etc/machine-id");
// Trimmed, upper-cased, salted, SHA-256 as 64 lower-case hex digits.
std::string machineIdentifier(std::string_view platformUUID);
// The salt: the same 26 characters in every build that talks to the same service.
inline constexpr std::string_view kPellamMachineSalt = "orvik.pellam.machine.v1-26";
// Made once per process on first use; none without a platform id.
const std::optional<std::string>& pellamMachineIdentifier();

}  // namespace tavlen
