// What the fuzz targets share: one temporary file root for the process, in which the Windows
// paths of the library lie, and the writing of an input as a file there.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzz {

// Sets up, once, the file root (below $VELTECF_TEST_TMP, else $TMPDIR, else /dev/shm), fast library time
// (pauses and time-outs pass 1000 times faster) and quiet logs; every target calls it first.
void Setup();
// Writes the bytes as the file at the Windows path (a "C:\..." path of the root), its folders
// made; aborts when it cannot, since the target would then test nothing.
void WriteInput(const std::string& windowsPath, const uint8_t* data, size_t size);
// Deletes the file when present.
void RemoveFile(const std::string& windowsPath);

}  // namespace fuzz
