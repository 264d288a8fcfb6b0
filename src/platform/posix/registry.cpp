// Registry service on POSIX: a file store with one text file per hive under $ROOT/registry/
// ("hklm.reg", "hkcu.reg"), read whole for each operation and replaced through a temporary file.
//
// Hive format: a "[key\path]" line per key, followed by its values, one a line: "name"="text"
// or "name"=dword:0000000a; "@" names the unnamed value. Inside quotes '\' escapes '\', '"',
// and "\xNN" a control byte; other bytes (Windows-1252 text) stand as they are. Every change
// holds an exclusive lock on "<hive>.lock" (readers a shared one), so that the processes sharing
// the root serialise their writers. A hive file without its owner's write bit is read-only: keys
// then open for reading only and every change is refused, whoever the user is.
#include "platform/registry.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace {

// Decides which of a StoredValue's two data fields counts; the other one is ignored when the hive
// is written.
enum class ValueType { Text, Number };

struct StoredValue {
  std::string name;  // empty: the unnamed value
  ValueType type;
  std::string text;
  uint32_t number;
};

struct StoredKey {
  // The full path below the hive's root. Keys are not nested: "A" and "A\B" are two separate
  // entries.
  std::string path;
  std::vector<StoredValue> values;
};

struct Hive {
  std::vector<StoredKey> keys;
};

// What an open RegistryKey refers to.
struct OpenKey {
  RegistryRoot root;
  // Only the path is kept, never a pointer into a loaded hive: each operation loads the file again
  // and looks the key up, so a key that has since gone gives NotFound.
  std::string path;
};

// One mutex serves both hives and is not recursive: a function that holds a HiveLock must not make
// a second one, or call another that does.
std::mutex g_processLock;  // flock does not order the threads of one process

char FoldAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

// Repeated, leading and trailing '\' are dropped ('/' is an ordinary character of key names).
std::string NormalizedKeyPath(const char* path) {
  std::string out;
  for (const char* p = path; *p != '\0'; ++p) {
    // An empty out catches the leading separators and a '\' at its end the repeated ones: "\A\\B\"
    // becomes "A\B".
    if (*p == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += *p;
  }
  while (!out.empty() && out.back() == '\\') out.pop_back();
  return out;
}

std::string HiveDirectory() { return FileRoot() + "/registry"; }

std::string HiveFile(RegistryRoot root) {
  return HiveDirectory() + (root == RegistryRoot::LocalMachine ? "/hklm.reg" : "/hkcu.reg");
}

// Holds the process lock and the file lock of one hive for the lifetime of the object.
class HiveLock {
 public:
  // The mutex is taken in the initialiser list, before the file lock. The results of mkdir are
  // ignored because the directories normally exist already.
  HiveLock(RegistryRoot root, bool exclusive) : guard_(g_processLock) {
    ::mkdir(FileRoot().c_str(), 0777);
    ::mkdir(HiveDirectory().c_str(), 0777);
    // The lock has a file of its own because SaveHive renames a new file over the hive; a lock on
    // the hive itself would stay with the replaced file.
    std::string name = HiveFile(root) + ".lock";
    fd_ = ::open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    // flock works on a read-only descriptor too, so a lock file that cannot be opened for writing
    // still serves.
    if (fd_ < 0) fd_ = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd_ >= 0) {
      // A signal can interrupt the wait, which is then started again.
      while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0 && errno == EINTR) {
      }
    }
  }
  ~HiveLock() {
    // Closing the descriptor releases the file lock. The destructor's body runs before the members
    // are destroyed, so the mutex is released last.
    if (fd_ >= 0) ::close(fd_);
  }
  HiveLock(const HiveLock&) = delete;
  HiveLock& operator=(const HiveLock&) = delete;

 private:
  std::lock_guard<std::mutex> guard_;
  int fd_ = -1;
};

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at line[pos] == '"'; pos ends after the closing quote.
bool ParseQuoted(const std::string& line, size_t& pos, std::string& out) {
  if (pos >= line.size() || line[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < line.size()) {
    char c = line[pos++];
    if (c == '"') return true;
    if (c == '\\' && pos < line.size()) {
      char e = line[pos++];
      // "\x41" gives 'A'. Without two hex digits after it, the 'x' is taken as an ordinary escaped
      // character and the rest is read as it stands.
      if (e == 'x' && pos + 1 < line.size() && HexDigit(line[pos]) >= 0 && HexDigit(line[pos + 1]) >= 0) {
        out += static_cast<char>(HexDigit(line[pos]) * 16 + HexDigit(line[pos + 1]));
        pos += 2;
      } else {
        out += e;
      }
      continue;
    }
    out += c;
  }
  // The line ended before the closing quote. out may hold part of the text by now, so the caller
  // has to drop the value.
  return false;
}

void AppendQuoted(std::string& out, const std::string& text) {
  out += '"';
  // Unsigned, because as a signed char the bytes from 0x80 up would be negative and would be
  // escaped as control bytes.
  for (unsigned char c : text) {
    if (c == '\\' || c == '"') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20 || c == 0x7F) {
      char code[8];
      // Line ends must be escaped, since LoadHive splits the file at '\n' before it looks at
      // quotes: a line feed is written as "\x0a".
      std::snprintf(code, sizeof code, "\\x%02x", c);
      out += code;
    } else {
      out += static_cast<char>(c);
    }
  }
  out += '"';
}

// A hive that cannot be read is empty; a line that cannot be understood is skipped.
Hive LoadHive(RegistryRoot root) {
  Hive hive;
  FILE* f = std::fopen(HiveFile(root).c_str(), "rb");
  if (f == nullptr) return hive;
  std::string content;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) content.append(chunk, n);
  std::fclose(f);

  // Points into hive.keys, whose elements may move when a key is added, so it is taken anew after
  // every push_back.
  StoredKey* current = nullptr;
  size_t start = 0;
  while (start < content.size()) {
    size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    std::string line = content.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    // Only the first and last characters are tested, so a path that contains ']' is read back
    // whole: "[a]b]" gives "a]b".
    if (line[0] == '[' && line.back() == ']') {
      hive.keys.push_back(StoredKey{line.substr(1, line.size() - 2), {}});
      current = &hive.keys.back();
      continue;
    }
    // Lines before the first key belong to nothing; the title line that HiveText writes is passed
    // over here.
    if (current == nullptr) continue;
    StoredValue value{};
    size_t pos = 0;
    if (line[0] == '@') {
      pos = 1;
    } else if (!ParseQuoted(line, pos, value.name)) {
      continue;
    }
    if (pos >= line.size() || line[pos] != '=') continue;
    ++pos;
    // pos may equal line.size() here, which compare allows; a line that ends at its '=' then goes
    // to ParseQuoted, which refuses it.
    if (line.compare(pos, 6, "dword:") == 0) {
      value.type = ValueType::Number;
      value.number = static_cast<uint32_t>(std::strtoul(line.c_str() + pos + 6, nullptr, 16));
    } else {
      value.type = ValueType::Text;
      if (!ParseQuoted(line, pos, value.text)) continue;
    }
    current->values.push_back(value);
  }
  return hive;
}

std::string HiveText(const Hive& hive) {
  std::string out = "; VELTECF registry store\n";
  for (const StoredKey& key : hive.keys) {
    out += "\n[" + key.path + "]\n";
    for (const StoredValue& value : key.values) {
      // A value really named "@" is written in quotes, so it cannot be mistaken for the unnamed
      // one.
      if (value.name.empty())
        out += '@';
      else
        AppendQuoted(out, value.name);
      out += '=';
      if (value.type == ValueType::Number) {
        char number[24];
        std::snprintf(number, sizeof number, "dword:%08x", value.number);
        out += number;
      } else {
        AppendQuoted(out, value.text);
      }
      out += '\n';
    }
  }
  return out;
}

bool HiveIsReadOnly(RegistryRoot root) {
  struct stat st;
  // The mode bit is read instead of trying to open the file, because root may write in spite of
  // it: mode 0444 is read-only, 0644 is not. A missing hive is not read-only, so that the first
  // save can create it.
  return ::stat(HiveFile(root).c_str(), &st) == 0 && (st.st_mode & S_IWUSR) == 0;
}

RegistryStatus StatusOfErrno(int error) {
  return (error == EACCES || error == EPERM || error == EROFS) ? RegistryStatus::AccessDenied
                                                                : RegistryStatus::Failed;
}

// Writes the hive through "<hive>.tmp" and a rename, keeping the old file's permissions.
RegistryStatus SaveHive(RegistryRoot root, const Hive& hive) {
  if (HiveIsReadOnly(root)) return RegistryStatus::AccessDenied;
  std::string name = HiveFile(root);
  std::string temporary = name + ".tmp";
  // The temporary name is the same for every writer of the hive, so the caller must hold the
  // exclusive lock. O_TRUNC clears what an interrupted save may have left.
  int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return StatusOfErrno(errno);
  std::string text = HiveText(hive);
  size_t done = 0;
  while (done < text.size()) {
    // write may take fewer bytes than asked; the loop goes on from done.
    ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Saved first, because close and unlink may change errno.
      int error = errno;
      ::close(fd);
      ::unlink(temporary.c_str());
      return StatusOfErrno(error);
    }
    done += static_cast<size_t>(n);
  }
  // The data is flushed to disk before the rename, so that the hive's name is not given to a file
  // whose content is still unwritten.
  if (::fsync(fd) != 0 || ::close(fd) != 0) {
    ::unlink(temporary.c_str());
    return RegistryStatus::Failed;
  }
  // Both names lie in one directory, so the rename replaces the hive in one step: a reader finds
  // the old text or the new one, not a mixture.
  if (::rename(temporary.c_str(), name.c_str()) != 0) {
    int error = errno;
    ::unlink(temporary.c_str());
    return StatusOfErrno(error);
  }
  return RegistryStatus::Ok;
}

StoredKey* FindKey(Hive& hive, const std::string& path) {
  for (StoredKey& key : hive.keys)
    if (SameName(key.path, path)) return &key;
  return nullptr;
}

StoredValue* FindValue(StoredKey& key, const char* name) {
  // A null name and an empty one both mean the unnamed value.
  std::string wanted = name != nullptr ? name : "";
  for (StoredValue& value : key.values)
    if (SameName(value.name, wanted)) return &value;
  return nullptr;
}

// The handle is the address of an OpenKey that the RegistryKey owns; Open and Create allocate it
// and Close deletes it.
OpenKey* KeyOf(uintptr_t handle) { return reinterpret_cast<OpenKey*>(handle); }

// Runs a change of the key's values under the exclusive lock and saves the hive when the change
// says so.
template <typename Change>
RegistryStatus ChangeKey(const OpenKey* open, Change change) {
  // Held from the load until the save has returned; otherwise another writer's change made in
  // between would be overwritten.
  HiveLock lock(open->root, true);
  Hive hive = LoadHive(open->root);
  StoredKey* key = FindKey(hive, open->path);
  if (key == nullptr) return RegistryStatus::NotFound;
  RegistryStatus status = change(*key);
  // Any status but Ok leaves the file untouched, as when DeleteValue finds nothing to delete.
  if (status != RegistryStatus::Ok) return status;
  return SaveHive(open->root, hive);
}

}  // namespace

RegistryKey::~RegistryKey() { Close(); }

void RegistryKey::Close() {
  // Deleting a null pointer does nothing, so Close may be called again or on a key that was never
  // opened.
  delete KeyOf(handle_);
  handle_ = 0;
  writable_ = false;
}

RegistryStatus RegistryKey::Open(RegistryRoot root, const char* path, RegistryAccess access) {
  // The old key is let go first, so after a failed call the object is closed and does not still
  // refer to the earlier key.
  Close();
  if (path == nullptr) return RegistryStatus::NotFound;
  std::string wanted = NormalizedKeyPath(path);
  {
    HiveLock lock(root, false);
    Hive hive = LoadHive(root);
    if (FindKey(hive, wanted) == nullptr) return RegistryStatus::NotFound;
  }
  // Tested after the lookup: a missing key gives NotFound even in a read-only hive.
  if (access == RegistryAccess::Write && HiveIsReadOnly(root)) return RegistryStatus::AccessDenied;
  handle_ = reinterpret_cast<uintptr_t>(new OpenKey{root, wanted});
  writable_ = access == RegistryAccess::Write;
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::Create(RegistryRoot root, const char* path) {
  Close();
  if (path == nullptr) return RegistryStatus::Failed;
  std::string wanted = NormalizedKeyPath(path);
  if (wanted.empty()) return RegistryStatus::Failed;
  HiveLock lock(root, true);
  // Create hands out a writable key, so a read-only hive is refused even when the key exists
  // already.
  if (HiveIsReadOnly(root)) return RegistryStatus::AccessDenied;
  Hive hive = LoadHive(root);
  bool added = false;
  // The keys above it are created too, as the registry does.
  for (size_t cut = wanted.find('\\'); ; cut = wanted.find('\\', cut + 1)) {
    // For "A\B\C" the parts are "A", "A\B" and, once no separator is left, the whole path, after
    // which the loop ends.
    std::string part = cut == std::string::npos ? wanted : wanted.substr(0, cut);
    if (FindKey(hive, part) == nullptr) {
      hive.keys.push_back(StoredKey{part, {}});
      added = true;
    }
    if (cut == std::string::npos) break;
  }
  // When the whole path existed already, the file is not rewritten.
  if (added) {
    RegistryStatus saved = SaveHive(root, hive);
    if (saved != RegistryStatus::Ok) return saved;
  }
  handle_ = reinterpret_cast<uintptr_t>(new OpenKey{root, wanted});
  writable_ = true;
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::QueryString(const char* name, char* buffer, uint32_t size) const {
  // Done before any check, so that the caller has an empty text after every failure.
  if (buffer != nullptr && size > 0) buffer[0] = '\0';
  if (handle_ == 0) return RegistryStatus::Failed;
  const OpenKey* open = KeyOf(handle_);
  HiveLock lock(open->root, false);
  Hive hive = LoadHive(open->root);
  StoredKey* key = FindKey(hive, open->path);
  if (key == nullptr) return RegistryStatus::NotFound;
  StoredValue* value = FindValue(*key, name);
  if (value == nullptr) return RegistryStatus::NotFound;
  if (value->type != ValueType::Text) return RegistryStatus::WrongType;
  // The NUL needs room too: "abc" with size 3 gives MoreData, with size 4 it fits. Nothing is cut,
  // and the needed size is not reported.
  if (buffer == nullptr || value->text.size() >= size) return RegistryStatus::MoreData;
  std::memcpy(buffer, value->text.data(), value->text.size());
  buffer[value->text.size()] = '\0';
  return RegistryStatus::Ok;
}

// On any failure *number keeps what the caller had in it.
RegistryStatus RegistryKey::QueryNumber(const char* name, uint32_t* number) const {
  if (handle_ == 0 || number == nullptr) return RegistryStatus::Failed;
  const OpenKey* open = KeyOf(handle_);
  HiveLock lock(open->root, false);
  Hive hive = LoadHive(open->root);
  StoredKey* key = FindKey(hive, open->path);
  if (key == nullptr) return RegistryStatus::NotFound;
  StoredValue* value = FindValue(*key, name);
  if (value == nullptr) return RegistryStatus::NotFound;
  if (value->type != ValueType::Number) return RegistryStatus::WrongType;
  *number = value->number;
  return RegistryStatus::Ok;
}

RegistryStatus RegistryKey::SetString(const char* name, const char* text) {
  if (handle_ == 0 || text == nullptr) return RegistryStatus::Failed;
  if (!writable_) return RegistryStatus::AccessDenied;
  // The lambda runs inside ChangeKey before that returns, so capturing name and text by reference
  // is sound.
  return ChangeKey(KeyOf(handle_), [&](StoredKey& key) {
    StoredValue* value = FindValue(key, name);
    if (value == nullptr) {
      key.values.push_back(StoredValue{name != nullptr ? name : "", ValueType::Text, "", 0});
      value = &key.values.back();
    }
    // An existing value changes its type if need be, but keeps its place and the spelling of its
    // name.
    value->type = ValueType::Text;
    value->text = text;
    return RegistryStatus::Ok;
  });
}

RegistryStatus RegistryKey::SetNumber(const char* name, uint32_t number) {
  if (handle_ == 0) return RegistryStatus::Failed;
  if (!writable_) return RegistryStatus::AccessDenied;
  return ChangeKey(KeyOf(handle_), [&](StoredKey& key) {
    StoredValue* value = FindValue(key, name);
    if (value == nullptr) {
      key.values.push_back(StoredValue{name != nullptr ? name : "", ValueType::Number, "", 0});
      // Taken after push_back, which may have moved the values.
      value = &key.values.back();
    }
    value->type = ValueType::Number;
    value->text.clear();
    value->number = number;
    return RegistryStatus::Ok;
  });
}

RegistryStatus RegistryKey::DeleteValue(const char* name) {
  if (handle_ == 0) return RegistryStatus::Failed;
  if (!writable_) return RegistryStatus::AccessDenied;
  return ChangeKey(KeyOf(handle_), [&](StoredKey& key) {
    std::string wanted = name != nullptr ? name : "";
    for (size_t i = 0; i < key.values.size(); ++i) {
      if (SameName(key.values[i].name, wanted)) {
        key.values.erase(key.values.begin() + static_cast<std::ptrdiff_t>(i));
        // Leaves at once, since erase shifts the later values down; only the first match is
        // removed.
        return RegistryStatus::Ok;
      }
    }
    return RegistryStatus::NotFound;
  });
}

}  // namespace platform
