// The block transfer of a dot-matrix reading: the reading command, then one ".++}" per block,
// each block's data appended to the reading file, until the end block, a refusal, three busy
// answers, an abort or a time-out.
#include <cstring>

#include "link/link_selector.h"
#include "protocol/matrix_link.h"
#include "protocol/printer_message_table.h"
#include "protocol/reply_frame.h"
#include "support/decimal_text.h"
#include "support/file_wrappers.h"
#include "support/library_codes.h"
#include "support/text_helpers.h"

namespace {

constexpr char kNextBlock[] = "\x1B.++}";
constexpr char kAbortReading[] = "\x1B.41N}";
constexpr uint32_t kFirstBlockWaitMs = 15000;
constexpr uint32_t kNextBlockWaitMs = 10000;
constexpr uint32_t kAbortWaitMs = 2000;
constexpr int kBusyLimit = 3;
constexpr int kInterruptPassLimit = 200;
constexpr int kPathCopySize = 276;
// A frame of this many characters or fewer carries no data: '.', the kind and the block number.
constexpr int32_t kBlockHeadLength = 6;
// The result of a wait that the application's end cut short.
constexpr int32_t kTransferEnding = 8;
constexpr int32_t kTransferEnd = 1;

int ModeIndex(int32_t mode) {
  return mode == 0 ? 0 : mode == 1 ? 1 : 2;
}

// The busy answer of a transfer: ".-P" ... '.' '+' at 6 and 7, '}' at 12.
bool IsBusyAnswer(const char* f, int32_t n) {
  return n > 12 && f[1] == '-' && f[2] == 'P' && f[6] == '.' && f[7] == '+' && f[12] == '}';
}

}  // namespace

int32_t MatrixLink::TransferToFile(int32_t mode, uint16_t n, const char* text, const char* path, char* out,
                                   int outSize) {
  interruptRequested = 0;
  char pathCopy[kPathCopySize];
  CopyBounded(pathCopy, path != nullptr ? path : "", kPathCopySize - 1);
  if (out != nullptr && outSize > 0) out[0] = '\0';
  ReplyFrame frame(Line());
  if (text == nullptr) text = "";

  StartCommand(n, text);
  if (host != nullptr) host->ClearReplyCommand();
  awaitingReply = 0;
  sent = 0;

  int32_t result = 0;
  int32_t file = -1;
  const size_t textLength = std::strlen(text);
  bool refused = true;
  if (textLength == 0 || textLength >= static_cast<size_t>(kCommandTextMax)) {
    RecordError(kMatrixSyntaxError);
  } else if (text[0] != kMatrixEscape || text[1] != '.' || !(text[2] >= '0' && text[2] <= '9') ||
             !(text[3] >= '0' && text[3] <= '9')) {
    RecordError(kMatrixUnknownCommand);
  } else if (transport == nullptr || IsLineLost()) {
    RecordError(kCodePortError);
  } else if (host != nullptr && !host->IsPrinterConnected() && !host->IsConnecting()) {
    RecordError(kCodeCheckPrinter);
  } else if ((file = CreateFileForWrite(pathCopy)) == -1) {
    RecordError(kCodeFileNotFound);
  } else {
    refused = false;
  }

  if (!refused) {
    // What was written last: a busy answer has the same command written again.
    char written[kCommandTextMax + 1];
    CopyBounded(written, text, kCommandTextMax);
    char next[kCommandTextMax + 1];
    CopyBounded(next, written, kCommandTextMax);
    sent = WriteEscape(next) ? 1 : 0;
    int busy = 0;
    int lastBlock = 0;
    int interruptPasses = 0;
    bool abortSent = false;
    if (sent == 0) RecordError(kCodeNotSent);
    while (sent != 0) {
      if (IsLineLost()) {
        RecordError(kCodeNotSent);
        break;
      }
      if (!Pump()) {
        RecordError(kCodeApplicationEnding);
        break;
      }
      CopyBounded(next, kNextBlock, kCommandTextMax);
      Deadline deadline{};
      deadline.Start(abortSent ? kAbortWaitMs : kFirstBlockWaitMs);

      bool got = false;
      while (deadline.Remaining() > 0) {
        if (frame.Receive(kMatrixFrameWaitMs)) {
          got = true;
          break;
        }
        if (interruptRequested.load() == 1 && !abortSent) break;
        if (!Pump()) {
          RecordError(kCodeApplicationEnding);
          result = kTransferEnding;
          break;
        }
      }

      // The frame's text as it goes to the file: a data block without its '}', with CR LF.
      char block[kReplyFrameSize + 2] = {};
      int32_t blockLength = 0;
      if (got) {
        std::memset(replyText, 0, sizeof replyText);
        std::strncpy(replyText, frame.data, kMatrixReplyCopyMax);
        result = 0;
        deadline.Start(abortSent ? kAbortWaitMs : kNextBlockWaitMs);
        const char* f = frame.data;
        const int32_t length = frame.length;
        if (IsBusyAnswer(f, length)) {
          ++busy;
          CopyBounded(next, written, kCommandTextMax);
        } else if (f[1] == '-') {
          // A refusal: its text is the result's, never the reading's.
          if (out != nullptr && outSize > 0) CopyBounded(out, f, outSize - 1);
          const int32_t code = MatchPrinterMessage(f);
          result = -(code != 0 ? code : kMatrixSyntaxError);
        } else if (f[1] == ']') {
          result = kTransferEnd;
        } else if (f[1] == '?' || length <= kBlockHeadLength) {
          // No data.
        } else if (DigitsToWord(f + 2, 4) >= lastBlock + 1) {
          std::memcpy(block, f, static_cast<size_t>(length));
          blockLength = length;
          if (block[blockLength - 1] == kMatrixCommandClose) --blockLength;
          block[blockLength++] = '\r';
          block[blockLength++] = '\n';
          block[blockLength] = '\0';
          const int index = ModeIndex(mode);
          transferCode = lastBlock == 0 ? kTransferFirstBlock[index] : kTransferLaterBlock[index];
          ++lastBlock;
          if (host != nullptr) {
            int32_t fed = blockLength;
            char handed[kReplyFrameSize + 2];
            std::memcpy(handed, block, static_cast<size_t>(blockLength) + 1);
            host->FeedReply(handed, &fed);
          }
        }
      } else if (result == 0 && deadline.Remaining() == 0) {
        RecordError(kCodeNoReply);
        break;
      }

      if (blockLength > kBlockHeadLength &&
          FileWrite(file, block + kBlockHeadLength, static_cast<uint32_t>(blockLength - kBlockHeadLength)) ==
              0) {
        RecordError(kCodeFileNotCreated);
        break;
      }

      if (interruptRequested.load() == 1) {
        if (host != nullptr) host->ShowInterruptMessage();
        if (++interruptPasses >= kInterruptPassLimit) break;
        if (!abortSent) {
          CopyBounded(next, kAbortReading, kCommandTextMax);
          abortSent = true;
          deadline.Start(kAbortWaitMs);
        }
      }

      if (result != 0) break;
      if (busy >= kBusyLimit) {
        // The printer stayed busy: the reading did not come.
        RecordError(kCodeNoReply);
        break;
      }
      CopyBounded(written, next, kCommandTextMax);
      sent = WriteEscape(next) ? 1 : 0;
      if (sent == 0) RecordError(kCodeNotSent);
    }
    FileClose(file);
  }

  transferCode = 0;
  if (host != nullptr) {
    host->ClearReplyCommand();
    host->ClearStatusMessage();
  }
  if (result < 0) return result;
  if (interruptRequested.load() == 1) return kCodeNoReply;
  return statusCode;
}
