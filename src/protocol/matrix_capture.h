// The daily capture of a dot-matrix printer: these printers keep no electronic detail tape, so
// every exchange that changes the printer's fiscal state is written, time-stamped and packed,
// into the day's capture file of the RFD directory (RFD-dd-<month>-yyyy.bin), from which the
// RFD file is built later. The capture also keeps the printer's fiscal date and clock as last
// reported, stages the lines written before the printer is identified in CONTROLE.bin (put in
// front of the first fiscal day's file) and warns once per connection (NewConnection) when the
// computer's clock disagrees with the printer's.
#pragma once
#include <cstddef>
#include <cstdint>

// The capture state of the process (cleared by ResetCaptureState, which the first capture of
// the process also runs).
struct MatrixCaptureState {
  char fiscalDateText[11];      // DDMMYY as the printer last reported it, "" until then
  char lastFiscalDateText[7];   // the fiscal date before the last change
  char printerClockText[13];    // DDMMYYhhmm and "00", from the last status reply
  char pendingCaptureText[21];  // the arguments of the last receipt opening (command 17)
  uint8_t pendingCaptureCount;  // times the pending text was written ahead (at most 2)
  uint8_t statusCaptured;       // a status reply was the last capture
  uint8_t stagingOpen;          // CONTROLE.bin was created by this process
  uint8_t clockWarned;          // the clock warning was shown on this connection
};

MatrixCaptureState& CaptureState();
void ResetCaptureState();

// What the capture needs of its driver.
class MatrixCaptureHost {
 public:
  virtual ~MatrixCaptureHost() = default;
  virtual bool IsIdentified() const = 0;
  // The command set's consumer area: two texts, the second 21 characters after the first.
  virtual const char* ConsumerArea() const = 0;
  // The gross-sales amount text of the totals record.
  virtual const char* GrossSalesText() const = 0;
};

class MatrixCapture {
 public:
  explicit MatrixCapture(MatrixCaptureHost& host) : host_(host) {}

  // Records one exchange: the dot-matrix command code, its ESC '.' text, the reply's kind and
  // text. 1 when something was captured, 0 when the exchange is not captured (or RFD is off),
  // -1 when the text is not an ESC '.' command with a '}' behind its code.
  int32_t CaptureExchange(int32_t code, const char* command, int32_t replyKind, const char* reply);
  // One line of the command (its last character turned into '|') and at most 128 characters of
  // the reply; 0 for an empty command.
  int32_t CaptureCommandReply(const char* command, const char* reply);
  // Writes up to two capture lines (null: none): 1, or -1 after an error message.
  int32_t WriteCaptureLines(const char* first, const char* second);
  // A new connection: the clock warning may be shown again.
  void NewConnection();

 private:
  MatrixCaptureHost& host_;
};

// Packs one capture line and appends it: the bytes written, or -1.
int32_t WriteCaptureRecord(int32_t file, const char* line);
// Appends the whole source file to the target (created when missing): 1 when done, 2 when the
// source cannot be opened, 0 when the target cannot be opened, a write fails or a file cannot be
// closed; each failure shows its message.
int32_t AppendWorkFile(const char* source, const char* target);
