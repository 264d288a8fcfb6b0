// The server's attach and detach on their own (src/com/com_server.cpp built into this program,
// with its own state and log trail): the counters zeroed at attach; at detach, with a cached type
// information, exactly the cache's references released and both counters lowered to zero, each
// step with its log line; without one, the counters left alone.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "com/com_server.h"
#include "support/api_log.h"

namespace com_tests {
namespace {

std::string TakeTrail() {
  std::string trail = LogTrail;
  ResetApiLogForTests();
  return trail;
}

ULONG References(ITypeInfo* info) {
  info->AddRef();
  return info->Release();
}

TEST(ComAttachDetach, AttachZeroesTheState) {
  static int notATypeInfo = 0;
  InterlockedExchange(&ComObjectCount, 3);
  InterlockedExchange(&ComLockCount, 2);
  ComTypeInfo = reinterpret_cast<ITypeInfo*>(&notATypeInfo);  // never called: attach drops it
  ResetApiLogForTests();
  ComAttach(nullptr, 0);
  EXPECT_EQ(0, ComObjectCount);
  EXPECT_EQ(0, ComLockCount);
  EXPECT_EQ(nullptr, ComTypeInfo);
  EXPECT_EQ(
      "COM: ======== LIAISON/K ========\r\n"
      "COM: chamada para ativar DLL - DLL_PROCESS_ATTACH\r\n",
      TakeTrail());
}

TEST(ComAttachDetach, WithoutTypeInformationDetachLeavesTheCounters) {
  ComAttach(nullptr, 0);
  InterlockedIncrement(&ComObjectCount);
  InterlockedIncrement(&ComLockCount);
  ResetApiLogForTests();
  ComDetach(nullptr);
  EXPECT_EQ("COM: chamada para desativar DLL - DLL_PROCESS_DETACH\r\n", TakeTrail());
  EXPECT_EQ(1, ComObjectCount);
  EXPECT_EQ(1, ComLockCount);
  ComAttach(nullptr, 0);
}

// The registered type library (the test's command registers the server) loaded into the cache;
// a client keeps a reference of its own, which detach does not release.
TEST(ComAttachDetach, DetachReleasesTheCachesReferencesAndLowersTheCounters) {
  ComAttach(nullptr, 0);
  ASSERT_EQ(S_OK, LoadComTypeInfo());
  ASSERT_NE(nullptr, ComTypeInfo);
  ITypeInfo* client = ComTypeInfo;
  client->AddRef();
  InterlockedIncrement(&ComObjectCount);
  InterlockedIncrement(&ComObjectCount);
  InterlockedIncrement(&ComLockCount);
  const ULONG before = References(client);
  ResetApiLogForTests();
  ComDetach(nullptr);
  EXPECT_EQ(
      "COM: chamada para desativar DLL - DLL_PROCESS_DETACH\r\n"
      "COM: Release\r\n"
      "COM: Release again\r\n"
      "COM: decrementando factory - DLL_PROCESS_DETACH\r\n"
      "COM: decrementando factory - DLL_PROCESS_DETACH\r\n"
      "COM: DECREMENTA LOCK SERVER - DLL_PROCESS_DETACH\r\n",
      TakeTrail());
  EXPECT_EQ(before - 2, References(client));
  EXPECT_EQ(0, ComObjectCount);
  EXPECT_EQ(0, ComLockCount);
  // The cached pointer stays as it was; a second detach releases nothing more.
  EXPECT_EQ(client, ComTypeInfo);
  ComDetach(nullptr);
  EXPECT_EQ("COM: chamada para desativar DLL - DLL_PROCESS_DETACH\r\n", TakeTrail());
  EXPECT_EQ(before - 2, References(client));
  client->Release();
  ComAttach(nullptr, 0);
}

}  // namespace
}  // namespace com_tests
