// FileLink: the remote transport that exchanges text frames with the serving instance through
// files in the shared directory (transport mode 2). This library writes each command into
// DVCOMANDO.TXT, announcing the write by renaming DVUNLOCK.DV to DVLOCK.DV and back, and reads
// the serving instance's answers from DVSTATUS.TXT. A file is moved to its reading name (the
// extension ".DV") before it is read, so that it is read once.
#pragma once
#include "link/remote_link_base.h"

class FileLink : public RemoteLinkBase {
 public:
  static constexpr int kCommandFile = 0;
  static constexpr int kStatusFile = 1;

  bool Open() override;
  bool IsCtsReady() override;
  bool IsDsrReady() override;
  uint16_t GetChar() override;

  void Lock();
  void Unlock();
  bool IsUnlocked() const;
  void DeleteFile(int which);
  // Creates the file with the text and returns it open and flushed; -1 on failure (reported).
  int32_t WriteFile(int which, const char* text);
  // Moves the file to its reading name, reads at most size - 1 bytes and deletes it: the count;
  // 0 when it cannot be moved or read, -1 for a file of fewer than 2 bytes (kept under its
  // reading name).
  int32_t ReadFile(int which, char* output, int32_t size);
  // The command write: lock, write the command file (retried for 2 s), drop any old answer,
  // unlock. The text's length, or -1.
  int32_t WriteCommand(const char* text);
  // Reads the file up to and including its first '}': the length, 0 when empty or without '}',
  // -3 for the command file while a write is announced, -1 for a short buffer or a stop.
  int32_t ReadStatus(int which, char* output, int32_t size);

  Deadline replyWait{};
  Deadline readThrottle{};
  Deadline dsrCache{};
  Deadline ctsCache{};

 protected:
  int32_t SendStep(const uint8_t* frame, int32_t length) override;
  int32_t ReceiveStep(uint8_t* output, int32_t size) override;
  bool MayReceiveNow() override;
  void BeforeHandOver() override;

 private:
  void PathOf(const char* name, char* path) const;
  void FileNames(int which, char* path, char* readingPath) const;
};
