#pragma once
// Another X client, to see what the X server itself reports: the pointer and its
// button mask, and top-level windows as they are mapped. X11's headers stay in
// x_client.cpp: their macros clash with Qt's names.
#include <chrono>
#include <sys/types.h>

namespace vornic::bench {

// Call before any other X library call when several threads use X connections.
void initXThreads();

class XClient {
 public:
  XClient();  // the display named by DISPLAY
  ~XClient();
  XClient(const XClient&) = delete;
  XClient& operator=(const XClient&) = delete;
  bool ok() const { return display_ != nullptr; }

  struct Pointer {
    int x = 0;
    int y = 0;
    unsigned buttons = 0;  // 1 left, 2 middle, 4 right
  };
  Pointer pointer() const;  // one round trip to the server
  void warp(int x, int y);

  // Starts reporting top-level windows as they are mapped; call before the
  // program whose window is awaited starts.
  void watchTopLevelMaps();
  // Waits until a top-level window of process pid is mapped; false at the deadline.
  bool waitForWindowOf(pid_t pid, std::chrono::steady_clock::time_point deadline,
                       std::chrono::steady_clock::time_point& mappedAt);

  // A small window of this client's own, mapped and given the keyboard focus,
  // so that typed keys come here.
  bool focusKeySink();
  // Gives the keyboard focus to another client's window.
  void focus(unsigned long window);
  // Waits for the next KeyPress on that window; false at the deadline.
  bool waitForKeyPress(std::chrono::steady_clock::time_point deadline,
                       std::chrono::steady_clock::time_point& pressedAt);
  // Throws away the key events that have come so far; how many presses.
  int drainKeys();

 private:
  void* display_;
  unsigned long sink_ = 0;
};

}  // namespace vornic::bench
