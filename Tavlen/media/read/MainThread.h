#pragma once
// The one way background work hands a result back to the main (GUI) thread.
#include <functional>

class QObject;

namespace tavlen::MainThread {

// Runs `fn` later on the main thread's event loop. Without an application object (a plain
// test or tool run) it runs `fn` at once on the calling thread.
void post(std::function<void()> fn);

// Like post, but drops `fn` when `context` has been destroyed before the loop reaches it.
void post(QObject* context, std::function<void()> fn);

// True on the thread that runs the application's event loop (or when there is none).
bool isCurrent();

}  // namespace tavlen::MainThread
