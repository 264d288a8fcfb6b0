// CaptureChannel: the download of one printer memory (the basic software, the fiscal memory,
// the FMFD area, the detail-tape memory) in blocks of an 11-byte header and its data. The device
// thread's poll asks for the next block of every running channel, never across a 512-byte
// boundary of the memory; each block is written to the channel's work file as it arrives. The
// MFD driver holds one channel per memory (mfd_capture_operations.cpp starts and stops them).
//
// Block header, little-endian, the same for a request and for a returned block: magic (2), '0' +
// memory type (1), offset of the first byte in the memory (4), data length (2; 0xFFFF in a
// returned block: the printer ends the transfer, 0: nothing more), the low 16 bits of the sum
// of the data bytes (2; 0 in a request), then the data.
#pragma once
#include <atomic>
#include <cstdint>

#include "protocol/protocol_driver.h"
#include "support/deadline.h"
#include "support/file_stream.h"

class DriverHost;

// Memory types as the header carries them ('0' + type).
constexpr uint8_t kCaptureSb = 0;
constexpr uint8_t kCaptureMfdFirstPart = 2;
constexpr uint8_t kCaptureMfdSecondPart = 3;
constexpr uint8_t kCaptureMf = 6;
constexpr uint8_t kCaptureFmfd = 8;

constexpr uint16_t kCaptureMagic = 29725;  // 0x741D: the bytes 0x1D 0x74
constexpr int32_t kCaptureHeaderSize = 11;
constexpr uint32_t kCaptureBoundary = 512;  // no request crosses a multiple of it
constexpr uint16_t kCaptureEndOfTransfer = 0xFFFF;
// A request not answered is asked again after this long (after a failed write: the longer one).
constexpr uint32_t kCaptureRepeatMs = 3000;
constexpr uint32_t kCaptureWriteFailedRepeatMs = 6000;
// The work file is re-opened when a block reaches into the next 64-KB section of the memory.
constexpr uint32_t kCaptureSectionShift = 16;

// Sizes asked for.
constexpr uint32_t kSbCaptureSize = 524288;
constexpr uint32_t kMfCaptureSize = 524288;
constexpr uint32_t kFmfdCaptureSize = 16384;
// Start's total argument that takes the size as the total.
constexpr uint32_t kCaptureTotalIsSize = 0xFFFFFFFFu;

// Channel states.
constexpr int16_t kCaptureIdle = 0;     // did not start, or the channel was destroyed
constexpr int16_t kCaptureRunning = 1;  // also after a start refused for a lost line
constexpr int16_t kCaptureComplete = 2;
constexpr int16_t kCaptureNotOpened = -1;  // the work file did not open (or its name was refused)
constexpr int16_t kCaptureWriteFailed = -2;
constexpr int16_t kCapturePrinterEnded = -3;
constexpr int16_t kCaptureStopped = -4;

// The caller's mode word: (mode & kCaptureWaitMask) == kCaptureWaitForEnd makes the start wait
// for the end of the capture.
constexpr int32_t kCaptureWaitMask = 0x1800;
constexpr int32_t kCaptureWaitForEnd = 0x800;
// Bit 0 of Start's append flag: a work file already there is continued behind its bytes.
constexpr int32_t kCaptureAppend = 1;

// Room of a work-file name, NUL included.
constexpr int32_t kCaptureNameSize = 512;

class CaptureChannel {
 public:
  CaptureChannel();
  // Finishes with state 0 (the callbacks as at any end), then closes the file.
  ~CaptureChannel();
  CaptureChannel(const CaptureChannel&) = delete;
  CaptureChannel& operator=(const CaptureChannel&) = delete;

  // Starts the capture of size bytes of memory type from start offset, into fileName (none: the
  // data are not kept); received and total are the progress figures (total kCaptureTotalIsSize:
  // the size). The progress callback runs at the start and after every block, the completion
  // callback first at the end (it may start the channel again), then the final callback. With
  // the waiting mode the call returns when the capture has ended.
  void Start(DriverHost* host, uint8_t memoryType, int32_t modeWord, const char* fileName,
             CaptureCallback progress, CaptureCallback final, CaptureCallback completion, int32_t appendFlag,
             uint32_t startOffset, uint32_t size, uint32_t receivedBefore, uint32_t totalArgument);
  // Start without the wait: the restart of a channel from its own completion callback, which
  // runs on the thread that delivers the blocks.
  void Begin(DriverHost* host, uint8_t memoryType, int32_t modeWord, const char* fileName,
             CaptureCallback progress, CaptureCallback final, CaptureCallback completion, int32_t appendFlag,
             uint32_t startOffset, uint32_t size, uint32_t receivedBefore, uint32_t totalArgument);
  // A capture refused before it started (no work file opened): state -1 and the final callback.
  void Refuse(DriverHost* host, uint8_t memoryType, int32_t modeWord, CaptureCallback final);
  // Ends the capture with newState (or resets it with 1): the file closed, the callbacks of an
  // end when it was running, the channel unlinked unless the completion callback restarted it.
  void Finish(int16_t newState);

  // Asks for the next block of every running channel; the list is read under its lock.
  static void PollList();
  // Offers a reply that may be a block to every running channel; the list is read under its lock.
  static void OfferToList(const uint8_t* block, int32_t length);
  // Asks for the next block of every channel of the list that starts at head.
  static void Poll(CaptureChannel* head);
  // Offers a reply that may be a block to every channel of the list that starts at head.
  static void ReceiveBlock(CaptureChannel* head, const uint8_t* block, int32_t length);

  const char* FileName() const { return fileName; }
  int16_t State() const { return state.load(); }

  // ---- fields (the callbacks read them)

  uint8_t type = 0;
  uint32_t received = 0;    // bytes received so far, those of an earlier run continued included
  uint32_t total = 0;       // bytes expected in all
  const uint8_t* lastData;  // the last block's data ("" before the first), valid in the callback
  uint16_t lastLength = 0;
  std::atomic<int16_t> state{kCaptureIdle};
  uint16_t mode = 0;
  FileStream file;
  uint16_t magic = kCaptureMagic;
  uint32_t nextOffset = 0;
  uint32_t remaining = 0;
  Deadline requestDeadline{};  // not running after a block arrived: the next poll asks at once
  CaptureChannel* next = nullptr;
  DriverHost* device = nullptr;
  CaptureCallback progressCallback = nullptr;
  CaptureCallback finalCallback = nullptr;
  CaptureCallback completionCallback = nullptr;
  char fileName[kCaptureNameSize] = {};

 private:
  // Counts the starts: a completion callback that started the channel again changes it.
  uint32_t starts_ = 0;
  // One channel's part of Poll and of ReceiveBlock.
  void AskForBlock();
  void TakeBlock(const uint8_t* block, int32_t length);
  // Opens the work file (append rules of Start); false when it is not open afterwards.
  bool OpenWorkFile(int32_t appendFlag, uint32_t startOffset, uint32_t size);
  void Link();
  void Unlink();
};

// The head of the process-wide list of running channels; null when none runs. Read without the
// list's lock: a glance, not a channel to work on (PollList and OfferToList are).
CaptureChannel* CaptureListHead();
// Empties the list (the MFD driver's construction).
void ClearCaptureList();

// ---- work-file names

// The serial text of a printer-reported number for a work-file path: at most 39 characters,
// without trailing blanks and, when trailingLetter is given, without a trailing letter (which it
// receives, NUL when there was none); then blanks trimmed. False (serial emptied) when the text
// is empty or holds anything but letters, digits and '-': a reply cannot place files outside
// the capture directory.
bool CaptureSerialText(const char* number, int32_t width, char* serial, int32_t size, char* trailingLetter);
// The base directory of the work files: the working path (without a trailing '\') when it is
// set, else the local drive followed by ":\Duvra".
void CaptureBaseDirectory(const char* workPath, char localDrive, char* base, int32_t size);
// The file of the detail-tape memory's second part: the first part's name with its third
// character from the end replaced by 'M' ("~.BIN" becomes "~.MIN"); a name shorter than six
// characters, or one that the replacement leaves as it was, gets ".MIN" appended instead, so
// that the second part never lands in the first part's file.
void SecondPartFileName(const char* first, char* second, int32_t size);
// The completed work file's name: the first ".TMP" replaced by ".BIN"; false without ".TMP".
bool CompletedFileName(const char* workFile, char* completed, int32_t size);
