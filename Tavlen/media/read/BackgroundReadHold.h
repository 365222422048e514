// A hold on the background reads that only speed up later work (proxy chunks), taken while an
// export runs, so that the export a user waits for gets the processor to itself.
#pragma once
#include <functional>

namespace tavlen {

class BackgroundReadHold {
public:
    // Held from creation to destruction; holds nest (two exports at once hold until both end).
    class Scope {
    public:
        Scope();
        ~Scope();
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;
    };

    static bool held();
    // Blocks while a hold is taken; gives up early once `cancelled` answers true (asked every
    // few tens of milliseconds), so that a cancel or a quit never waits for the export.
    static void waitWhileHeld(const std::function<bool()>& cancelled);
};

}  // namespace tavlen
