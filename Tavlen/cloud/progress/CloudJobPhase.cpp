#include "Tavlen/cloud/progress/CloudJobPhase.h"

namespace tavlen {

std::string_view CloudJobPhase::word(Case kind) {
    switch (kind) {
        case Case::uploading: return "uploading";
        case Case::queued: return "queued";
        case Case::downloading: return "downloading";
        case Case::preparing: return "preparing";
        case Case::processing: return "processing";
        case Case::finishing: return "finishing";
    }
    return "preparing";
}

}  // namespace tavlen
