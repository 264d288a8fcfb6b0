// The library of the client tests, loaded once before the first test and let go after the last.
#include "object_client.h"

#include <gtest/gtest.h>

#include <vector>

namespace com_tests {
namespace {

HMODULE g_library = nullptr;
std::string g_trailAtLoad;

using MsgLogFunction = int32_t(__stdcall*)(char*, int32_t);

template <typename F>
F Resolve(const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(g_library, name)));
}

class LibraryEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
    g_library = LoadLibraryA(VELTECF_LIBRARY_FILE);
    ASSERT_NE(nullptr, g_library) << VELTECF_LIBRARY_FILE;
    g_trailAtLoad = Trail();
  }
  void TearDown() override {
    if (g_library != nullptr) FreeLibrary(g_library);
    g_library = nullptr;
    CoUninitialize();
  }
};

[[maybe_unused]] ::testing::Environment* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new LibraryEnvironment);

}  // namespace

HMODULE Library() {
  return g_library;
}

GetClassObjectFunction GetClassObject() {
  return Resolve<GetClassObjectFunction>("DllGetClassObject");
}

CanUnloadNowFunction CanUnloadNow() {
  return Resolve<CanUnloadNowFunction>("DllCanUnloadNow");
}

std::string Trail() {
  auto msgLog = Resolve<MsgLogFunction>("ECF_MsgLog");
  if (msgLog == nullptr) return "<no ECF_MsgLog>";
  std::vector<char> buffer(8192, '\0');
  msgLog(buffer.data(), static_cast<int32_t>(buffer.size()));
  return buffer.data();
}

const std::string& TrailAtLoad() {
  return g_trailAtLoad;
}

}  // namespace com_tests
