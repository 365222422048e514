#include "Tavlen/tests/cloud/StandInSuite.h"

#include "platform/system/tests/JudgeRequirement.h"

#include <cstdlib>
#include <system_error>

namespace cloudtest {

void StandInSuite::SetUpTestSuite() {
    char pattern[] = "/tmp/orvik-pellam-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    folder_ = pattern;
    if (!PellamStandIn::toolsAvailable()) return;
    // release() makes the raw static pointer the owner; the delete in TearDownTestSuite ends that.
    standIn_ = PellamStandIn::start(folder_ / "standin", kStandInKey, &startError_).release();
}

void StandInSuite::TearDownTestSuite() {
    delete standIn_;
    standIn_ = nullptr;
    std::error_code ec;
    std::filesystem::remove_all(folder_, ec);
    folder_.clear();
    startError_.clear();
}

void StandInSuite::SetUp() {
    ORVIK_REQUIRE_JUDGE(PellamStandIn::toolsAvailable(), "python3 and openssl");
    ASSERT_NE(standIn_, nullptr) << startError_;
    standIn_->reset();
}

tavlen::PellamAPI StandInSuite::standInAPI(std::string version, std::optional<std::string> machine) {
    tavlen::PellamAPI api;
    platform::net::HttpsClient::Options options;
    options.caFile = standIn_->caFile();
    api.session = std::make_shared<platform::net::HttpsClient>(std::move(options));
    api.base = standIn_->baseURL();
    api.version = std::move(version);
    api.machine = std::move(machine);
    return api;
}

}  // namespace cloudtest
