// Profile service on POSIX: our own private-profile (INI) parser and writer over the files
// service, following the rules of the Windows private-profile functions.
//
// A file is read whole into sections of keys. The text before the first header is a section
// without a name; blank lines are dropped; a line without '=' (a comment, say) is a key without
// a value, kept when the file is written back. A write rewrites the whole file with CR LF line
// ends, through a temporary file that replaces the old one only once it is complete.
#include "platform/profile.h"

#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "platform/files.h"

namespace platform {
namespace {

struct ProfileKey {
  std::string name;
  std::string value;
  bool hasValue;
};

struct ProfileSection {
  std::string name;
  std::vector<ProfileKey> keys;
};

struct Profile {
  std::vector<ProfileSection> sections;  // the first one is the text before any header
  bool utf8 = false;                     // the file began with a UTF-8 byte-order mark
};

// Guards every read-modify-write of a file by this process.
std::mutex profileLock;

const char kUtf8Mark[] = "\xEF\xBB\xBF";

// Blanks as the private-profile functions see them: tab, line feed, vertical tab, form feed,
// carriage return, Ctrl-Z (an old end-of-file mark) and space.
bool IsBlank(char c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x1A || c == ' ';
}

char FoldAscii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

// Names compare without regard to the case of the letters A to Z; other bytes compare as they are.
bool SameName(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

std::string Trimmed(const char* text) {
  const char* begin = text;
  while (IsBlank(*begin)) ++begin;
  const char* end = begin + std::strlen(begin);
  while (end > begin && IsBlank(end[-1])) --end;
  return std::string(begin, end);
}

std::string LeftTrimmed(const char* text) {
  while (IsBlank(*text)) ++text;
  return std::string(text);
}

// A text read from the file ends at its first NUL, as a C text would.
std::string CutAtNul(const char* begin, const char* end) {
  const void* nul = std::memchr(begin, '\0', static_cast<size_t>(end - begin));
  return std::string(begin, nul != nullptr ? static_cast<const char*>(nul) : end);
}

// Unicode code points of the bytes 0x80..0x9F in Windows-1252 (the five unused bytes stand for
// the control characters of the same number, as Windows converts them).
const uint16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                  0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                  0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                  0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

char CodePointToCp1252(uint32_t cp) {
  if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) return static_cast<char>(cp);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == cp) return static_cast<char>(0x80 + i);
  return '?';
}

// UTF-8 to Windows-1252; what has no byte there, or is not valid UTF-8, becomes '?'.
std::string Utf8ToCp1252(const std::string& in) {
  std::string out;
  size_t i = 0;
  while (i < in.size()) {
    unsigned char lead = static_cast<unsigned char>(in[i]);
    int extra = lead < 0x80           ? 0
                : (lead >> 5) == 0x6  ? 1
                : (lead >> 4) == 0xE  ? 2
                : (lead >> 3) == 0x1E ? 3
                                      : -1;
    if (extra < 0) {
      out += '?';
      ++i;
      continue;
    }
    uint32_t cp = extra == 0 ? lead : (lead & (0x3F >> extra));
    size_t j = 1;
    for (; j <= static_cast<size_t>(extra) && i + j < in.size(); ++j) {
      unsigned char next = static_cast<unsigned char>(in[i + j]);
      if ((next & 0xC0) != 0x80) break;
      cp = (cp << 6) | (next & 0x3F);
    }
    if (j <= static_cast<size_t>(extra)) {
      out += '?';
      i += j;
      continue;
    }
    out += CodePointToCp1252(cp);
    i += j;
  }
  return out;
}

std::string Cp1252ToUtf8(const std::string& in) {
  std::string out;
  for (char c : in) {
    unsigned char b = static_cast<unsigned char>(c);
    uint32_t cp = (b >= 0x80 && b < 0xA0) ? kCp1252High[b - 0x80] : b;
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return out;
}

// A bare file name lies in the Windows folder, as the private-profile functions place it.
std::string ProfilePath(const char* file) {
  std::string path(file);
  if (path.find_first_of("\\/:") == std::string::npos) return WindowsDirectory() + "\\" + path;
  return path;
}

void ParseLine(const char* begin, const char* end, Profile* profile) {
  while (begin < end && IsBlank(*begin)) ++begin;
  while (end > begin && IsBlank(end[-1])) --end;
  if (begin == end) return;
  if (*begin == '[') {
    const char* close = end;
    while (close > begin && close[-1] != ']') --close;
    if (close > begin + 1) {  // the last ']' of the line closes the name; text after it is ignored
      const char* nameBegin = begin + 1;
      const char* nameEnd = close - 1;
      while (nameBegin < nameEnd && IsBlank(*nameBegin)) ++nameBegin;
      while (nameEnd > nameBegin && IsBlank(nameEnd[-1])) --nameEnd;
      profile->sections.push_back(ProfileSection{CutAtNul(nameBegin, nameEnd), {}});
      return;
    }
    // Without a ']' the line is an ordinary line of the current section.
  }
  ProfileKey key;
  const char* equals = static_cast<const char*>(std::memchr(begin, '=', static_cast<size_t>(end - begin)));
  if (equals != nullptr) {
    const char* nameEnd = equals;
    while (nameEnd > begin && IsBlank(nameEnd[-1])) --nameEnd;
    const char* valueBegin = equals + 1;
    while (valueBegin < end && IsBlank(*valueBegin)) ++valueBegin;
    key.name = CutAtNul(begin, nameEnd);
    key.value = CutAtNul(valueBegin, end);
    key.hasValue = true;
  } else {
    key.name = CutAtNul(begin, end);
    key.hasValue = false;
  }
  profile->sections.back().keys.push_back(key);
}

Profile ParseProfile(std::string text) {
  Profile profile;
  profile.sections.push_back(ProfileSection{});
  if (text.compare(0, 3, kUtf8Mark) == 0) {
    profile.utf8 = true;
    text = Utf8ToCp1252(text.substr(3));
  }
  const char* p = text.data();
  const char* end = p + text.size();
  while (p < end) {
    const char* lineEnd = p;
    while (lineEnd < end && *lineEnd != '\r' && *lineEnd != '\n') ++lineEnd;
    ParseLine(p, lineEnd, &profile);
    p = lineEnd;
    while (p < end && (*p == '\r' || *p == '\n')) ++p;
  }
  return profile;
}

enum class LoadResult { Loaded, Missing, Failed };

LoadResult LoadProfile(const std::string& path, Profile* profile) {
  FileHandle h = FileOpen(path.c_str(), kAccessRead, kShareRead | kShareWrite, FileDisposition::OpenExisting);
  if (h == kInvalidFile) {
    *profile = ParseProfile(std::string());
    return PathIsFile(path.c_str()) ? LoadResult::Failed : LoadResult::Missing;
  }
  std::string text;
  char chunk[4096];
  int32_t n;
  while ((n = FileReadBytes(h, chunk, sizeof chunk)) > 0) text.append(chunk, static_cast<size_t>(n));
  FileCloseRaw(h);
  if (n < 0) return LoadResult::Failed;
  *profile = ParseProfile(text);
  return LoadResult::Loaded;
}

std::string FormatProfile(const Profile& profile) {
  std::string text;
  for (const ProfileSection& section : profile.sections) {
    if (!section.name.empty()) text += "[" + section.name + "]\r\n";
    for (const ProfileKey& key : section.keys) {
      text += key.name;
      if (key.hasValue) text += "=" + key.value;
      text += "\r\n";
    }
  }
  if (profile.utf8) return kUtf8Mark + Cp1252ToUtf8(text);
  return text;
}

bool WriteAll(FileHandle h, const std::string& bytes) {
  size_t done = 0;
  while (done < bytes.size()) {
    int32_t n = FileWriteRaw(h, bytes.data() + done, static_cast<uint32_t>(bytes.size() - done));
    if (n <= 0) return false;
    done += static_cast<size_t>(n);
  }
  return FileFlushHandle(h);
}

// The new text goes to a temporary file beside the old one, which it replaces when complete:
// a full disk or a failed write leaves the old file as it was.
bool SaveProfile(const std::string& path, const Profile& profile, bool existed) {
  if (existed) {
    FileHandle check =
        FileOpen(path.c_str(), kAccessWrite, kShareRead | kShareWrite, FileDisposition::OpenExisting);
    if (check == kInvalidFile) return false;  // read-only, or held without shared writing
    FileCloseRaw(check);
  }
  const std::string temporary = path + ".~wr";
  FileHandle h = FileOpen(temporary.c_str(), kAccessWrite, kShareNone, FileDisposition::CreateAlways);
  if (h == kInvalidFile) return false;
  bool written = WriteAll(h, FormatProfile(profile));
  FileCloseRaw(h);
  if (written && FileMoveTo(temporary.c_str(), path.c_str(), true)) return true;
  FileDelete(temporary.c_str());
  return false;
}

// The first section of that name (trimmed); the private-profile functions never look further.
ProfileSection* FindSection(Profile* profile, const std::string& name) {
  for (ProfileSection& section : profile->sections)
    if (SameName(section.name, name)) return &section;
  return nullptr;
}

ProfileKey* FindKey(ProfileSection* section, const std::string& name) {
  for (ProfileKey& key : section->keys)
    if (SameName(key.name, name)) return &key;
  return nullptr;
}

// Copies a value into the caller's buffer: one pair of matching enclosing quotes (double or
// single) is removed, the text is cut to size - 1 characters and always NUL-terminated.
uint32_t CopyValue(const std::string& value, char* buffer, uint32_t size) {
  size_t begin = 0;
  size_t length = value.size();
  if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
    begin = 1;
    length -= 2;
  }
  if (length > size - 1) length = size - 1;
  std::memcpy(buffer, value.data() + begin, length);
  buffer[length] = '\0';
  return static_cast<uint32_t>(length);
}

// A list of NUL-terminated names ended by a second NUL. When it does not fit, the last name
// that fits is cut, two NULs end the buffer and the result is size - 2.
uint32_t CopyList(const std::vector<std::string>& names, char* buffer, uint32_t size) {
  std::string list;
  for (const std::string& name : names) list.append(name).push_back('\0');
  if (list.size() + 2 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    return static_cast<uint32_t>(list.size());
  }
  if (size < 2) {
    buffer[0] = '\0';
    return 0;
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

// A default loses its trailing spaces (never its first character).
std::string CleanDefault(const char* defaultValue) {
  std::string text = defaultValue != nullptr ? defaultValue : "";
  while (text.size() > 1 && text.back() == ' ') text.pop_back();
  return text;
}

uint32_t GetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                   uint32_t size, const char* file) {
  if (buffer == nullptr || size == 0) return 0;
  const std::string fallback = CleanDefault(defaultValue);
  Profile profile;
  if (file == nullptr || LoadProfile(ProfilePath(file), &profile) == LoadResult::Failed) {
    // An unreadable file gives the default as it stands.
    size_t length = fallback.size() < size - 1 ? fallback.size() : size - 1;
    std::memcpy(buffer, fallback.data(), length);
    buffer[length] = '\0';
    return static_cast<uint32_t>(length);
  }
  if (section == nullptr) {
    std::vector<std::string> names;
    for (const ProfileSection& s : profile.sections)
      if (!s.name.empty()) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  ProfileSection* found = FindSection(&profile, Trimmed(section));
  if (key != nullptr) {
    ProfileKey* k = found != nullptr ? FindKey(found, Trimmed(key)) : nullptr;
    return CopyValue(k != nullptr && k->hasValue ? k->value : fallback, buffer, size);
  }
  // The key list leaves out comments and lines without '='; an empty list (or a buffer too
  // small for one character) gives the default.
  uint32_t result = 0;
  buffer[0] = '\0';
  if (found != nullptr && size > 2) {
    std::vector<std::string> names;
    for (const ProfileKey& k : found->keys)
      if (k.hasValue && (k.name.empty() || k.name[0] != ';')) names.push_back(k.name);
    result = CopyList(names, buffer, size);
  }
  if (buffer[0] == '\0') result = CopyValue(fallback, buffer, size);
  return result;
}

// The number at the start of a text: blanks and control characters skipped, an optional sign,
// then decimal digits, or binary, octal or hexadecimal ones after "0b", "0o" or "0x"; the value
// wraps at 32 bits.
int32_t ParseProfileNumber(const char* text) {
  while (*text != '\0' && static_cast<unsigned char>(*text) <= ' ') ++text;
  bool negative = false;
  if (*text == '+' || *text == '-') negative = *text++ == '-';
  uint32_t base = 10;
  if (text[0] == '0' && (text[1] == 'b' || text[1] == 'o' || text[1] == 'x')) {
    base = text[1] == 'b' ? 2 : text[1] == 'o' ? 8 : 16;
    text += 2;
  }
  uint32_t value = 0;
  for (; *text != '\0'; ++text) {
    char c = *text;
    uint32_t digit = (c >= '0' && c <= '9')   ? static_cast<uint32_t>(c - '0')
                     : (c >= 'a' && c <= 'z') ? static_cast<uint32_t>(c - 'a' + 10)
                     : (c >= 'A' && c <= 'Z') ? static_cast<uint32_t>(c - 'A' + 10)
                                              : 99u;
    if (digit >= base) break;
    value = value * base + digit;
  }
  return static_cast<int32_t>(negative ? 0u - value : value);
}

}  // namespace

uint32_t ProfileGetString(const char* section, const char* key, const char* defaultValue, char* buffer,
                          uint32_t size, const char* file) {
  std::lock_guard<std::mutex> guard(profileLock);
  return GetString(section, key, defaultValue, buffer, size, file);
}

int32_t ProfileGetInt(const char* section, const char* key, int32_t defaultValue, const char* file) {
  char text[30];  // the value is read into 30 characters, as the Windows function does
  std::lock_guard<std::mutex> guard(profileLock);
  if (GetString(section, key, "", text, sizeof text, file) == 0) return defaultValue;
  return ParseProfileNumber(text);
}

bool ProfileWriteString(const char* section, const char* key, const char* value, const char* file) {
  // Without a section there is nothing to write; with key and value null too it is the
  // request to flush a cache, which this parser does not keep. Both answer false.
  if (section == nullptr || file == nullptr) return false;
  std::lock_guard<std::mutex> guard(profileLock);
  const std::string path = ProfilePath(file);
  Profile profile;
  LoadResult loaded = LoadProfile(path, &profile);
  if (loaded == LoadResult::Failed) return false;
  bool changed = false;
  if (key == nullptr) {
    // Deletes the first section of exactly that name (the name as given, not trimmed).
    for (auto s = profile.sections.begin(); s != profile.sections.end(); ++s) {
      if (SameName(s->name, section)) {
        profile.sections.erase(s);
        changed = true;
        break;
      }
    }
  } else if (value == nullptr) {
    // Deletes the first key of exactly that name in the sections of that name.
    for (ProfileSection& s : profile.sections) {
      if (!SameName(s.name, section)) continue;
      for (auto k = s.keys.begin(); k != s.keys.end(); ++k) {
        if (SameName(k->name, key)) {
          s.keys.erase(k);
          changed = true;
          break;
        }
      }
      if (changed) break;
    }
  } else {
    // Sections and keys are looked up by their trimmed names; new ones take the name as given
    // without its leading blanks, and a value is stored without its leading blanks.
    ProfileSection* s = FindSection(&profile, Trimmed(section));
    if (s == nullptr) {
      profile.sections.push_back(ProfileSection{LeftTrimmed(section), {}});
      s = &profile.sections.back();
    }
    ProfileKey* k = FindKey(s, Trimmed(key));
    if (k == nullptr) {
      s->keys.push_back(ProfileKey{LeftTrimmed(key), std::string(), false});
      k = &s->keys.back();
    }
    std::string newValue = LeftTrimmed(value);
    if (!k->hasValue || k->value != newValue) {
      k->value = newValue;
      k->hasValue = true;
      changed = true;
    }
  }
  if (!changed) return true;
  return SaveProfile(path, profile, loaded == LoadResult::Loaded);
}

}  // namespace platform
