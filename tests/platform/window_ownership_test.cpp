// Tests of who frees what a window keeps: a window whose creation fails (as every window does
// under Wine without a display driver, after the system already sent it WM_NCDESTROY) and a
// window created and destroyed each free their record exactly once. The program's operator
// new/delete watch for a block deleted twice while a test looks.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/window.h"

namespace {

// Blocks deleted while watching and not handed out again since; a second delete of one of
// them is counted and not passed on, so that the heap stays sound for the rest of the program.
class DeleteWatch {
 public:
  static constexpr int kSlots = 1024;

  void Start() {
    std::lock_guard<std::mutex> lock(mutex_);
    count_ = 0;
    repeated_ = 0;
    watching_ = true;
  }
  // The number of blocks deleted twice since Start.
  int Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    watching_ = false;
    return repeated_;
  }
  void Allocated(void* block) {
    if (!watching_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count_; ++i) {
      if (freed_[i] == block) freed_[i] = freed_[--count_];
    }
  }
  // False when the block was already deleted (it must not be freed again).
  bool Deleting(void* block) {
    if (!watching_) return true;
    std::lock_guard<std::mutex> lock(mutex_);
    for (int i = 0; i < count_; ++i) {
      if (freed_[i] == block) {
        ++repeated_;
        return false;
      }
    }
    if (count_ < kSlots) freed_[count_++] = block;
    return true;
  }

 private:
  std::mutex mutex_;
  std::atomic<bool> watching_{false};
  void* freed_[kSlots] = {};
  int count_ = 0;
  int repeated_ = 0;
};

// Built in static storage and never destroyed: deletes still come after the program's static
// objects have gone.
DeleteWatch& Watch() {
  alignas(DeleteWatch) static unsigned char storage[sizeof(DeleteWatch)];
  static DeleteWatch* watch = ::new (storage) DeleteWatch;
  return *watch;
}

}  // namespace

void* operator new(std::size_t size) {
  void* block = std::malloc(size != 0 ? size : 1);
  if (block == nullptr) throw std::bad_alloc();
  Watch().Allocated(block);
  return block;
}

void operator delete(void* block) noexcept {
  if (block != nullptr && Watch().Deleting(block)) std::free(block);
}

void operator delete(void* block, std::size_t) noexcept {
  operator delete(block);
}

namespace {

constexpr char kClass[] = "class progresso";

void NoPaint(void*, platform::WindowHandle) {}
void NoCommand(void*, int) {}

TEST(WindowOwnershipTest, ARecordIsFreedOnceWhetherTheWindowIsCreatedOrNot) {
  if (!platform::WindowsAvailable()) GTEST_SKIP() << "this system has no windows";
  platform::InitWindowControls();
  ASSERT_TRUE(platform::RegisterProgressClass(kClass, 102));
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    Watch().Start();
    platform::WindowHandle window = platform::CreateProgressClassWindow(kClass, "DUVRA", 392, 100, &NoPaint, nullptr);
    platform::DestroyWindowHandle(window);
    platform::WindowHandle dialog = platform::CreateResourceDialog(106, 102, &NoCommand, nullptr);
    platform::DestroyWindowHandle(dialog);
    EXPECT_EQ(0, Watch().Stop()) << (window == 0 ? "window not created" : "window created") << ", "
                                 << (dialog == 0 ? "dialog not created" : "dialog created");
  }
}

}  // namespace
