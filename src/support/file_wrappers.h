// File wrappers: raw handles opened with fixed access, sharing and creation rules, reads and
// writes with the library's result conventions, and helpers that test, create and split paths.
#pragma once
#include <cstdint>

// Open and create; each returns a handle, or -1. "Shared" lets other handles (also of other
// processes) read and write the file meanwhile; a file that is not shared cannot be opened again.
int32_t FileOpenReadWrite(const char* path);  // existing file, read and write, shared
int32_t FileOpenForUpdate(const char* path);  // the same
int32_t FileOpenRead(const char* path);       // existing file, read, shared
int32_t FileOpenAppend(const char* path);     // existing file, read and write, shared, at its end
int32_t FileReopenAppend(const char* path);   // the same
int32_t FileCreate(const char* path);         // created or truncated, read and write, not shared
int32_t CreateFileForWrite(const char* path); // the same
int32_t FileReplace(const char* path);        // deleted first, then created; read and write
int32_t FileReplaceWriteOnly(const char* path);  // deleted first, then created; write only
// Existing file; bits 0-1 of mode: 0 read, 1 write, 2 read and write, 3 none; bits 4-7: 0 or 1
// not shared, 2 others may read, 3 others may write, 4 others may read and write.
int32_t FileOpenMode(const char* path, uint32_t mode);

int32_t FileRead(int32_t h, void* buffer, uint32_t count);         // bytes read (0 at the end), -1
int32_t FileWrite(int32_t h, const void* buffer, uint32_t count);  // bytes written, 0 on failure
int32_t FileWriteBytes(int32_t h, const void* buffer, uint32_t count);  // bytes written, -1
// Writes the text without its NUL: 0 when all of it was written (an empty text writes nothing),
// -1 otherwise.
int32_t FileWriteText(int32_t h, const char* text);
// Origin 0 start, 1 current position, 2 end; the new position, 0xFFFFFFFF on failure.
uint32_t FileSeek(int32_t h, int32_t offset, int origin);
int32_t FileClose(int32_t h);  // 0, or -1 (also for the handle -1)
void FileCloseHandle(int32_t h);

bool IsDirectory(const char* path);
// The first match of a path that may hold wildcards exists and is not a directory.
bool FileExists(const char* path);
// Size (low 32 bits) of the first match; 0 for a missing path or a directory.
uint32_t FileSizeOf(const char* path);
bool CreateOneDirectory(const char* path);
// True when the file now stands under the new path; an existing file there is not replaced.
bool FileMove(const char* from, const char* to);
// Creates the directories of a file path, not its last component (a path ending with '\'
// creates all); false when a component is longer than 128 characters.
bool CreatePathDirectories(const char* path);
// Creates every missing directory of a directory path, the last one included; false when the
// path has 1024 characters or more or a directory cannot be created.
bool MakeDirectoryTree(const char* path);
// The part after the last '\' or ':' and the part up to and including it, at most 1023
// characters each, in result areas of their own that the next call of the same function reuses.
const char* FileNamePart(const char* path);
const char* DirectoryPart(const char* path);
