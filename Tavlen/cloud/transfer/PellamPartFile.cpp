#include "Tavlen/cloud/transfer/PellamTransferLimits.h"

#include "platform/system/Uuid.h"

namespace tavlen {

std::filesystem::path pellamPartFile(const std::filesystem::path& destination) {
    std::string name(".");
    name += destination.filename().string();
    name += ".part-";
    name += platform::Uuid::random().toString().substr(0, 8);
    return destination.parent_path() / name;
}

}  // namespace tavlen
