// clipboard-peer: the serving instance of the clipboard transport, for a library in transport
// mode 1 on the same desktop (under Wine: in the same prefix). It owns the printer's COM port and
// plays the serving side of the exchange as the library expects it:
//  - a command comes as plain text (CF_TEXT): ESC '.' STX <hex pairs> ETX '}' (or ESC '.' <pairs>
//    '}' for an ESC frame), followed by line breaks; it is taken and the clipboard emptied;
//  - the status request "*??" is answered "*--|3|0|<port>|<baud>|" (DSR and CTS set);
//  - every other frame goes on the line as STX <body> ETX <checksum>; each reply frame of the
//    printer is acknowledged on the line and put on the clipboard in the registered format
//    "DUVRAC" as '.' STX <pairs> ETX '}' and "\r\n\r\n", one at a time (the next waits until the
//    library took the last).
//
//   clipboard-peer COMn [BAUD] [SECONDS]      serves until SECONDS (default 600) have passed or a
//                                             file "clipboard-peer.stop" appears in the current
//                                             directory
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

constexpr unsigned char kStx = 0x02, kEtx = 0x03, kAck = 0x06, kCan = 0x18;

std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789ABCDEF";
  std::string text;
  for (unsigned char c : bytes) {
    text += digits[c >> 4];
    text += digits[c & 15];
  }
  return text;
}

bool Unhex(const std::string& text, std::string* out) {
  if (text.size() % 2 != 0) return false;
  for (size_t i = 0; i < text.size(); i += 2) {
    char pair[3] = {text[i], text[i + 1], '\0'};
    char* end = nullptr;
    long v = std::strtol(pair, &end, 16);
    if (end != pair + 2) return false;
    out->push_back(static_cast<char>(v));
  }
  return true;
}

class Peer {
 public:
  Peer(HANDLE port, int portNumber, unsigned baud) : port_(port), portNumber_(portNumber), baud_(baud) {
    format_ = RegisterClipboardFormatA("DUVRAC");
  }

  void Step() {
    ReadLine();
    TakeCommand();
    PutAnswer();
  }

 private:
  void WriteLine(const std::string& bytes) {
    DWORD written = 0;
    WriteFile(port_, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
  }

  void Queue(const std::string& body, bool front) {
    std::string text = std::string(".") + static_cast<char>(kStx) + Hex(body) + static_cast<char>(kEtx) + "}";
    if (front) {
      answers_.push_front(text);
    } else {
      answers_.push_back(text);
    }
  }

  void ReadLine() {
    char buffer[512];
    DWORD got = 0;
    while (ReadFile(port_, buffer, sizeof buffer, &got, nullptr) && got > 0) {
      for (DWORD i = 0; i < got; ++i) Feed(static_cast<unsigned char>(buffer[i]));
    }
  }

  // STX .. ETX and the checksum: a reply frame of the printer.
  void Feed(unsigned char b) {
    if (state_ == 0) {
      if (b == kStx) {
        frame_.assign(1, static_cast<char>(b));
        state_ = 1;
      }
      return;
    }
    frame_ += static_cast<char>(b);
    if (state_ == 1 && b == kEtx) {
      state_ = 2;
    } else if (state_ == 2) {
      state_ = 0;
      WriteLine(std::string(1, static_cast<char>(kAck)));
      Queue(frame_.substr(1, frame_.size() - 3), false);
    }
  }

  void TakeCommand() {
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(nullptr)) return;
    std::string text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      if (const char* p = static_cast<const char*>(GlobalLock(data))) {
        text = p;
        GlobalUnlock(data);
      }
    }
    const bool command = text.size() >= 2 && text[0] == '\x1b' && text[1] == '.';
    if (command) EmptyClipboard();
    CloseClipboard();
    if (!command) return;
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    if (text.size() < 3 || text.back() != '}') return;
    const bool stxFrame = text[2] == static_cast<char>(kStx);
    const size_t from = stxFrame ? 3 : 2;
    const size_t to = text.size() - (stxFrame ? 2 : 1);
    std::string body;
    if (to < from || !Unhex(text.substr(from, to - from), &body)) return;
    if (stxFrame && body == "*??") {
      Queue("*--|3|0|" + std::to_string(portNumber_) + "|" + std::to_string(baud_) + "|", true);
      return;
    }
    if (stxFrame && body == std::string("*|") + static_cast<char>(kCan)) {
      WriteLine(std::string(1, static_cast<char>(kCan)));
      return;
    }
    std::string line;
    if (stxFrame) {
      line = std::string(1, static_cast<char>(kStx)) + body + static_cast<char>(kEtx);
      unsigned sum = 0;
      for (unsigned char c : line) sum += c;
      line += static_cast<char>(sum & 0xFF);
    } else {
      line = std::string("\x1b.") + body + "}";
    }
    WriteLine(line);
  }

  void PutAnswer() {
    if (answers_.empty() || IsClipboardFormatAvailable(format_) || !OpenClipboard(nullptr)) return;
    const std::string text = answers_.front() + "\r\n\r\n";
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, text.size() + 16);
    bool put = false;
    if (memory != nullptr) {
      if (void* p = GlobalLock(memory)) {
        memcpy(p, text.data(), text.size());
        GlobalUnlock(memory);
        put = SetClipboardData(format_, memory) != nullptr;
      }
      if (!put) GlobalFree(memory);
    }
    CloseClipboard();
    if (put) answers_.pop_front();
  }

  HANDLE port_;
  int portNumber_;
  unsigned baud_;
  UINT format_ = 0;
  int state_ = 0;
  std::string frame_;
  std::deque<std::string> answers_;
};

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || std::strncmp(argv[1], "COM", 3) != 0) {
    std::fprintf(stderr, "usage: clipboard-peer COMn [BAUD] [SECONDS]\n");
    return 2;
  }
  const int portNumber = std::atoi(argv[1] + 3);
  const unsigned baud = argc > 2 ? static_cast<unsigned>(std::atoi(argv[2])) : 9600;
  const DWORD seconds = argc > 3 ? static_cast<DWORD>(std::atoi(argv[3])) : 600;
  const std::string device = std::string("\\\\.\\") + argv[1];
  HANDLE port =
      CreateFileA(device.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (port == INVALID_HANDLE_VALUE) {
    std::fprintf(stderr, "clipboard-peer: cannot open %s (%lu)\n", argv[1], GetLastError());
    return 1;
  }
  DCB dcb{};
  dcb.DCBlength = sizeof dcb;
  GetCommState(port, &dcb);
  dcb.BaudRate = baud;
  dcb.ByteSize = 8;
  dcb.Parity = NOPARITY;
  dcb.StopBits = ONESTOPBIT;
  dcb.fBinary = TRUE;
  dcb.fDtrControl = DTR_CONTROL_ENABLE;
  dcb.fRtsControl = RTS_CONTROL_ENABLE;
  SetCommState(port, &dcb);
  COMMTIMEOUTS timeouts{};
  timeouts.ReadIntervalTimeout = MAXDWORD;  // reads return what is there at once
  SetCommTimeouts(port, &timeouts);
  std::printf("clipboard-peer: serving %s at %u baud\n", argv[1], baud);
  std::fflush(stdout);
  Peer peer(port, portNumber, baud);
  const DWORD start = GetTickCount();
  while (GetTickCount() - start < seconds * 1000) {
    if (GetFileAttributesA("clipboard-peer.stop") != INVALID_FILE_ATTRIBUTES) break;
    peer.Step();
    Sleep(2);
  }
  CloseHandle(port);
  return 0;
}
