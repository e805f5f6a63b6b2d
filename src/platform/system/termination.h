#pragma once
// A way for the event loop to learn that the program was asked to stop (Ctrl+C,
// a logout, kill), so that it can release what it holds before it ends.
namespace vornic::platform {
// A file descriptor that becomes readable when such a request arrives, or -1
// where this platform offers none. Installs the handlers on the first call.
int terminationRequestFd();
// Reads the pending request so that the descriptor is quiet again.
void acknowledgeTerminationRequest();
}  // namespace vornic::platform
