// The link peer's control directory: polls for the next command file and answers it.
#include "peer_control.h"

#include <dirent.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <sstream>

namespace emulator {

namespace {

bool ReadFileText(const std::string& path, std::string* out) {
  FILE* f = fopen(path.c_str(), "rb");
  if (f == nullptr) return false;
  std::string text;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, f)) > 0) text.append(buffer, n);
  fclose(f);
  *out = text;
  return true;
}

bool WriteFileAtomically(const std::string& temporary, const std::string& final, const std::string& text) {
  FILE* f = fopen(temporary.c_str(), "wb");
  if (f == nullptr) return false;
  bool ok = fwrite(text.data(), 1, text.size(), f) == text.size();
  ok = fclose(f) == 0 && ok;
  return ok && rename(temporary.c_str(), final.c_str()) == 0;
}

bool ParseNumber(const std::string& text, long* out) {
  if (text.empty()) return false;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (*end != '\0' || v < 0) return false;
  *out = v;
  return true;
}

}  // namespace

PeerControlServer::PeerControlServer(LinkPeer* peer, const std::string& directory)
    : peer_(peer), directory_(directory) {}

PeerControlServer::~PeerControlServer() {
  Stop();
}

bool PeerControlServer::Start() {
  if (running_) return true;
  running_ = true;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PeerControlServer::Stop() {
  running_ = false;
  if (thread_.joinable()) thread_.join();
}

void PeerControlServer::Run() {
  while (running_ && !quit_) {
    if (!ServeOne()) usleep(1000);
  }
}

// The lowest-numbered command file waiting, or 0 when there is none.
unsigned long PeerControlServer::NextCommand() const {
  DIR* dir = opendir(directory_.c_str());
  if (dir == nullptr) return 0;
  unsigned long lowest = 0;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (name[0] != 'c') continue;
    char* end = nullptr;
    unsigned long n = std::strtoul(name + 1, &end, 10);
    if (end == name + 1 || std::string(end) != ".cmd" || n == 0) continue;
    if (lowest == 0 || n < lowest) lowest = n;
  }
  closedir(dir);
  return lowest;
}

bool PeerControlServer::ServeOne() {
  unsigned long next = NextCommand();
  if (next == 0) return false;
  std::string number = std::to_string(next);
  std::string command = directory_ + "/c" + number + ".cmd";
  std::string text;
  if (!ReadFileText(command, &text)) return false;
  remove(command.c_str());
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  std::string reply = Execute(text);
  WriteFileAtomically(directory_ + "/r" + number + ".tmp", directory_ + "/r" + number + ".txt", reply);
  return true;
}

std::string PeerControlServer::Execute(const std::string& line) {
  std::istringstream in(line);
  std::string verb, first, second;
  in >> verb >> first >> second;
  std::string error;
  PeerAction action;
  long n = 0, ms = 0;
  if (verb == "reset") {
    peer_->Reset();
    return "ok\n";
  }
  if (verb == "default" && ParsePeerAction(first, &action, &error)) {
    peer_->SetDefaultAnswer(action);
    return "ok\n";
  }
  if (verb == "answer" && ParseNumber(first, &n) && ParsePeerAction(second, &action, &error)) {
    peer_->SetAnswer(static_cast<int>(n), action);
    return "ok\n";
  }
  if (verb == "delay" && ParseNumber(first, &ms)) {
    peer_->SetDelay(static_cast<uint32_t>(ms));
    return "ok\n";
  }
  if (verb == "send" && ParsePeerAction(first, &action, &error)) {
    peer_->Send(action);
    return "ok\n";
  }
  if (verb == "wait-frames" && ParseNumber(first, &n) && ParseNumber(second, &ms))
    return "ok\n" + std::to_string(peer_->WaitFrames(static_cast<int>(n), static_cast<uint32_t>(ms))) + "\n";
  if (verb == "wait-sent" && ParseNumber(first, &ms))
    return std::string("ok\n") + (peer_->WaitSent(static_cast<uint32_t>(ms)) ? "idle" : "busy") + "\n";
  if (verb == "log") {
    std::string reply = "ok\n";
    for (const std::string& entry : peer_->Log()) reply += entry + "\n";
    return reply;
  }
  if (verb == "quit") {
    quit_ = true;
    return "ok\n";
  }
  return "error " + (error.empty() ? "not understood: " + line : error) + "\n";
}

}  // namespace emulator
