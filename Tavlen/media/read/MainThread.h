#pragma once
// The one way background work hands a result back to the main (GUI) thread.
#include <functional>
#include <stop_token>

class QObject;

namespace tavlen::MainThread {

// Runs `fn` later on the main thread's event loop. Without an application object (a plain
// test or tool run) it runs `fn` at once on the calling thread; once the application object
// has ended (the process exits) `fn` is dropped.
void post(std::function<void()> fn);

// Like post, but drops `fn` when `context` has been destroyed before the loop reaches it.
void post(QObject* context, std::function<void()> fn);

// True on the thread that runs the application's event loop (or when there is none).
bool isCurrent();

// Runs `work` on the main thread and waits for it (at once when called there); its exception
// is rethrown here. A stop before the work began drops it and gives false; once begun the work
// is waited for, since it may use the caller's frame. Never call it on a thread the main thread
// may be waiting for without a stop.
bool runAndWait(const std::function<void()>& work, std::stop_token stop);

}  // namespace tavlen::MainThread
