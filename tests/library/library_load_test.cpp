// The built library loads on its own: copied alone into an empty folder, it is loaded by a
// program with nothing else beside it (libveltecf.so with dlopen, VELTECF.DLL with LoadLibrary).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/shared_library.h"
#include "testlib/temp_root.h"

namespace {

TEST(LibraryLoad, LoadsAloneFromAnEmptyFolder) {
  std::filesystem::path built(VELTECF_LIBRARY_FILE);
  ASSERT_TRUE(std::filesystem::exists(built)) << built.string();

  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("veltecf-load-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()));
  std::filesystem::remove_all(folder);
  std::filesystem::create_directories(folder);
  std::filesystem::path alone = folder / built.filename();
  std::filesystem::copy_file(built, alone);

  platform::SharedLibrary library;
  EXPECT_TRUE(library.Load(alone.string().c_str())) << library.LastError();
  library.Unload();
  std::error_code ec;
  std::filesystem::remove_all(folder, ec);
}

TEST(LibraryLoad, MissingFileIsRefused) {
  platform::SharedLibrary library;
  EXPECT_FALSE(library.Load("C:\\no-such-folder\\no-such-library.bin"));
  EXPECT_FALSE(library.IsLoaded());
  EXPECT_EQ(library.Resolve("anything"), nullptr);
}

}  // namespace
