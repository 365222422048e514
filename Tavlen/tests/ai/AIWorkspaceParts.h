#pragma once
// The workspace the AI tools check paths against in tests, with what it stands on: no read
// grants beyond a home nobody has, an access store in memory, no confirmations given. A fixture
// takes it as a base, so that its own members (the tools) can be built on `workspace`.
#include "Tavlen/ai/access/AIAccessStore.h"
#include "Tavlen/ai/access/AIConfirmations.h"
#include "Tavlen/ai/access/AIReadGrants.h"
#include "Tavlen/ai/access/AIWorkspace.h"
#include "model/timeline/SettingsStore.h"

namespace tavlen::testing {

struct AIWorkspaceParts {
    InMemorySettingsStore store;
    AIAccessStore access{store};
    AIReadGrants grants{{}, "/home/nobody"};
    AIConfirmations confirmations;
    AIWorkspace workspace{grants, access, confirmations};
};

}  // namespace tavlen::testing
