// Tests of the byte-stream bases: the memory sink, the readers of the input side, the drain,
// the formatted-output fronts, WaitWritten and the owner links of both sides.
#include "support/byte_stream.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/clock.h"
#include "support/thread_state.h"

namespace {

// Delivers a fixed script of bytes, then nothing.
class ScriptedInput : public InStream {
 public:
  explicit ScriptedInput(std::string bytes) : bytes_(std::move(bytes)) {}
  uint16_t GetChar() override {
    ++calls;
    if (next_ >= bytes_.size()) return kNoChar;
    // The cast to uint8_t keeps a byte such as 0xFF at 0x00FF; where char is signed, a direct
    // widening would sign-extend it to 0xFFFF.
    return static_cast<uint8_t>(bytes_[next_++]);
  }
  size_t Left() const { return bytes_.size() - next_; }
  int calls = 0;

 private:
  std::string bytes_;
  size_t next_ = 0;
};

// Delivers one byte every `interval` ms of library time, `count` bytes in all (count < 0:
// without end).
class TimedInput : public InStream {
 public:
  TimedInput(uint32_t interval, int count) : interval_(interval), left_(count) {
    // The first byte is due from construction on, so `count` bytes span only count - 1 intervals.
    due_ = platform::TickCount();
  }
  uint16_t GetChar() override {
    if (left_ == 0) return kNoChar;
    uint32_t now = platform::TickCount();
    // The signed difference keeps the comparison right across a wrap of the tick count: with due_
    // at 0xFFFFFFFB and now at 5 it is 10, so the byte is due. An interval of 0 is due at each
    // call.
    if (static_cast<int32_t>(now - due_) < 0) return kNoChar;
    // The next due time counts from this delivery and not from the previous due time, so a late
    // poll never makes two bytes come closer together than the interval.
    due_ = now + interval_;
    lastByteTick = now;
    // A negative count is left alone, so it never reaches the 0 that ends the delivery.
    if (left_ > 0) --left_;
    ++delivered;
    return 'x';
  }
  int delivered = 0;
  uint32_t lastByteTick = 0;

 private:
  uint32_t interval_;
  int left_;
  uint32_t due_;
};

// Runs the test's clock faster for long waits, and puts it back.
class ScaledTime {
 public:
  explicit ScaledTime(uint32_t factor) : previous_(platform::TimeScale()) { platform::SetTimeScale(factor); }
  // The time scale belongs to the platform clock and outlives the test, so the destructor restores
  // it on every way out of the scope.
  ~ScaledTime() { platform::SetTimeScale(previous_); }

 private:
  uint32_t previous_;
};

TEST(MemorySink, KeepsWhatFitsAndDropsTheRest) {
  char area[8];
  std::memset(area, '#', sizeof area);
  OutStream sink;
  sink.AttachBuffer(area, 5);
  // Write reports all 7 bytes although only 5 are stored. A full sink is not an error: position
  // stops at the capacity and outStatus stays 0.
  EXPECT_EQ(sink.Write("abcdefg", 7), 7);
  EXPECT_EQ(std::string(area, 5), "abcde");
  EXPECT_EQ(sink.position, 5);
  EXPECT_EQ(area[5], '#');
  EXPECT_EQ(sink.outStatus, 0);
  sink.PutChar('z');
  EXPECT_EQ(sink.position, 5);

  OutStream detached;
  detached.WriteChar('a');  // no buffer: dropped, no fault
  EXPECT_EQ(detached.position, 0);
  // A null source gives 0, unlike the full sink above, which counts the dropped bytes as written.
  EXPECT_EQ(detached.Write(nullptr, 3), 0);
}

TEST(MemorySink, AttachClearsBelowTheNoClearCapacity) {
  char area[16];
  std::memset(area, 'X', sizeof area);
  OutStream sink;
  // Setting the error bit first shows that attaching clears it, and the X at index 8 shows that
  // the clearing stops exactly at the capacity.
  sink.outStatus = kStreamError;
  sink.AttachBuffer(area, 8);
  EXPECT_EQ(sink.outStatus & kStreamError, 0);
  EXPECT_EQ(std::string(area, 9), std::string(8, '\0') + "X");

  std::memset(area, 'X', sizeof area);
  sink.AttachBufferKeep(area, 8);
  sink.Print("ab");
  // The two X after "ab" show that the old contents were kept and that Print stores no NUL behind
  // its text.
  EXPECT_EQ(std::string(area, 4), "abXX");

  sink.Rewind();  // re-attach: position 0 and the buffer cleared again
  EXPECT_EQ(sink.position, 0);
  EXPECT_EQ(std::string(area, 9), std::string(8, '\0') + "X");
}

TEST(MemorySink, FormattedFronts) {
  char area[32] = {};
  OutStream sink;
  // One byte less than the array leaves a NUL at the end that the sink cannot overwrite; the
  // string comparison below needs it.
  sink.AttachBuffer(area, sizeof area - 1);
  // The result is a success flag and not a length: six characters are written here and the answer
  // is 1.
  EXPECT_EQ(sink.Format("%05d|", 42), 1);
  EXPECT_EQ(sink.Print("%d"), 1);  // a text, not a format
  EXPECT_EQ(sink.PrintLine("end"), 1);
  EXPECT_STREQ(area, "00042|%dend\n");

  EXPECT_EQ(sink.Format(nullptr), 0);
  // With the error bit set, Format and Print refuse their work: they return 0 and leave position
  // where it was.
  sink.outStatus |= kStreamError;
  const int32_t before = sink.position;
  EXPECT_EQ(sink.Format("more %d", 1), 0);
  EXPECT_EQ(sink.Print("more"), 0);
  EXPECT_EQ(sink.position, before);
}

TEST(MemorySink, BaseAnswers) {
  OutStream sink;
  EXPECT_TRUE(sink.IsCtsReady());
  EXPECT_TRUE(sink.IsDsrReady());
  EXPECT_EQ(sink.LimitHint(), 0);
  EXPECT_EQ(sink.limitHook(&sink), 0);
  // A new stream counts its last byte as sent, so WaitWritten has nothing to retry until the flag
  // is cleared.
  EXPECT_EQ(sink.outFlags, kOutByteSent);
  EXPECT_EQ(sink.writeFailure, nullptr);
  EXPECT_EQ(sink.Owner(), nullptr);
}

TEST(InputSide, ReadStringStopsAtNulAndBound) {
  // The explicit length is needed because construction from the bare literal would end at the
  // embedded NUL.
  ScriptedInput input(std::string("AB\0CD", 5));
  char buffer[8];
  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(input.ReadString(buffer, sizeof buffer), 2);
  EXPECT_STREQ(buffer, "AB");

  ScriptedInput one("XYZ");
  std::memset(buffer, '#', sizeof buffer);
  // The size includes the NUL, so a size of 1 has room for no byte and must return before it takes
  // one from the input. A size of 3 below yields two characters.
  EXPECT_EQ(one.ReadString(buffer, 1), 0);
  EXPECT_EQ(buffer[0], '\0');
  EXPECT_EQ(buffer[1], '#');
  EXPECT_EQ(one.Left(), 3u);  // nothing consumed

  std::memset(buffer, '#', sizeof buffer);
  EXPECT_EQ(one.ReadString(buffer, 3), 2);
  EXPECT_STREQ(buffer, "XY");

  ScriptedInput shortInput("ab");
  EXPECT_EQ(shortInput.ReadString(buffer, sizeof buffer), 2);  // ends when no byte comes
  EXPECT_STREQ(buffer, "ab");
  EXPECT_EQ(shortInput.ReadString(buffer, 0), 0);
  EXPECT_EQ(shortInput.ReadString(nullptr, 5), 0);
}

TEST(InputSide, ReadTakesBytesUntilNoneOrCount) {
  // The literal is split because the hexadecimal escape would otherwise take the "bc" as further
  // digits. Read treats the NUL as data, where ReadString would stop.
  ScriptedInput input(
      std::string("a\0\xFF"
                  "bc",
                  5));
  uint8_t buffer[8] = {};
  EXPECT_EQ(input.Read(buffer, 3), 3);
  EXPECT_EQ(buffer[1], 0);
  EXPECT_EQ(buffer[2], 0xFF);
  EXPECT_EQ(input.Read(buffer, 8), 2);
  EXPECT_EQ(input.Read(buffer, 8), 0);
  EXPECT_EQ(input.Read(buffer, -1), 0);
}

TEST(InputSide, BaseAnswers) {
  InStream input;
  EXPECT_EQ(input.GetChar(), kNoChar);
  EXPECT_EQ(input.ReadChar(), kNoChar);
  EXPECT_EQ(input.Spare(7), -1);
  EXPECT_EQ(input.Seek(100), 0u);
  EXPECT_FALSE(input.IsLineLost());
  EXPECT_TRUE(input.KeepAlive());
  EXPECT_EQ(input.Reopen(9600), 0);
  input.SetWorkPath("C:\\X");
  EXPECT_EQ(input.Owner(), nullptr);
}

TEST(InputSide, DrainOnASilentLineReturnsAtOnce) {
  ScriptedInput silent("");
  const uint32_t start = platform::TickCount();
  silent.Drain();
  EXPECT_LT(platform::TickCount() - start, 5u);
  // One poll without a byte ends the drain; the quiet window is only waited for after a byte has
  // arrived.
  EXPECT_EQ(silent.calls, 1);
}

TEST(InputSide, DrainWaitsForTenQuietMilliseconds) {
  // The gaps of 5 ms are shorter than the quiet window of 10 ms, so the drain must stay through
  // all eight bytes. Seven gaps and the final window give the lower bound of 45 ms.
  TimedInput input(5, 8);
  const uint32_t start = platform::TickCount();
  input.Drain();
  const uint32_t end = platform::TickCount();
  EXPECT_EQ(input.delivered, 8);
  EXPECT_GE(end - input.lastByteTick, 10u);
  EXPECT_GE(end - start, 7u * 5u + 10u);
}

TEST(InputSide, DrainOfALineThatNeverGoesQuietIsBounded) {
  ScaledTime fast(4);         // coarser steps of the scaled clock would outrun the 10 ms window
  TimedInput endless(0, -1);  // a byte at every call
  const uint32_t start = platform::TickCount();
  endless.Drain();
  const uint32_t spent = platform::TickCount() - start;
  EXPECT_GE(spent, kDrainLimitMs);
  EXPECT_LT(spent, kDrainLimitMs * 3);
}

TEST(InputSide, DrainStopsWhenTheDeviceThreadStops) {
  TimedInput endless(0, -1);
  // The input never goes quiet, so the state value 1 has to end the drain here. It is put back to
  // 0 before the check so that later tests start from the usual state.
  ThreadState.store(1);
  const uint32_t start = platform::TickCount();
  endless.Drain();
  ThreadState.store(0);
  EXPECT_LT(platform::TickCount() - start, 100u);
}

// Sends the pending byte only on the n-th try.
class StubbornOutput : public OutStream {
 public:
  // Tries count from 1, so a value of -1 never matches and the byte stays unsent.
  explicit StubbornOutput(int sendOnTry) : sendOnTry_(sendOnTry) {}
  void WriteChar(uint8_t byte) override {
    ++tries;
    last = byte;
    if (tries == sendOnTry_) outFlags |= kOutByteSent;
  }
  int tries = 0;
  uint8_t last = 0;

 private:
  int sendOnTry_;
};

TEST(OutputSide, WaitWrittenRetriesThePendingByte) {
  StubbornOutput output(3);
  // Clearing the flag makes pendingByte count as unsent. WaitWritten then hands it to WriteChar
  // again and again until the flag is set, here on the third try.
  output.outFlags = 0;
  output.pendingByte = 0x41;
  EXPECT_TRUE(output.WaitWritten(1000));
  EXPECT_EQ(output.tries, 3);
  EXPECT_EQ(output.last, 0x41);

  EXPECT_TRUE(output.WaitWritten(1000));  // already sent: no try
  EXPECT_EQ(output.tries, 3);

  StubbornOutput never(-1);
  never.outFlags = 0;
  const uint32_t start = platform::TickCount();
  EXPECT_FALSE(never.WaitWritten(20));
  EXPECT_GE(platform::TickCount() - start, 20u);
  EXPECT_GT(never.tries, 0);
}

class PairStream : public CharDevice {};

void RememberOwner(ByteStream* owner);
ByteStream* rememberedOwner = nullptr;
void RememberOwner(ByteStream* owner) {
  rememberedOwner = owner;
}

TEST(ByteStreamPair, BothSidesReachTheWholeObject) {
  PairStream stream;
  OutStream* out = &stream;
  InStream* in = &stream;
  EXPECT_EQ(out->Owner(), &stream);
  EXPECT_EQ(in->Owner(), &stream);
  // Each side is a base of its own within the object, so the way from the output side to the input
  // side leads through the owner.
  EXPECT_EQ(static_cast<InStream*>(out->Owner()), in);

  out->writeFailure = RememberOwner;
  out->writeFailure(out->Owner());
  EXPECT_EQ(rememberedOwner, &stream);
}

TEST(ByteStreamPair, ClearErrorsClearsBothSides) {
  PairStream stream;
  EXPECT_EQ(stream.byteTimeout, 3000);
  EXPECT_EQ(stream.inStatus, 0);
  EXPECT_EQ(stream.outStatus, 0);
  EXPECT_EQ(stream.outFlags, kOutByteSent);
  stream.inStatus = kStreamError;
  stream.outStatus = kStreamError;
  InStream* in = &stream;
  // The call through the input side must reach outStatus as well. The bare InStream below has no
  // owner, so there only its own status can be cleared.
  in->ClearErrors();
  EXPECT_EQ(stream.inStatus, 0);
  EXPECT_EQ(stream.outStatus, 0);

  InStream bare;
  bare.inStatus = kStreamError;
  bare.ClearErrors();
  EXPECT_EQ(bare.inStatus, 0);
}

}  // namespace
