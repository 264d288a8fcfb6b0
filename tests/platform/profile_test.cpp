// Tests of the profile service: one table of INI cases that runs natively (our parser) and in
// the Windows build (the system's private-profile functions), so that both follow one set of
// rules; then a few sequences of writes and reads, and what only our parser does.
#include "platform/profile.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/files.h"
#include "testlib/temp_root.h"

namespace {

// Byte texts that may hold NULs: the literal's whole length counts.
template <size_t N>
std::string B(const char (&text)[N]) {
  // N counts the NUL that the compiler adds to a literal, so N - 1 leaves it out while a NUL
  // written in the text stays. B("Value\0") has 6 bytes: the word and the end mark that the buffer
  // must hold.
  return std::string(text, N - 1);
}

// Chooses the call that TableOfIniCases makes and decides which fields of a case count.
enum class Op { Get, GetInt, Write };

// One row of the table: the file before the call, the arguments and what must come out. The
// helpers below fill it by position, so a new or moved field has to be followed in each of them.
struct IniCase {
  const char* title;
  bool fileBefore;  // false: the file does not exist
  std::string content;
  Op op;
  const char* section;
  const char* key;
  // Null is a value of its own: no default when reading, and deletion when writing.
  const char* text;  // the default (Get) or the value (Write)
  uint32_t size;     // Get: the buffer size; GetInt: unused
  int32_t intDefault;
  // Wide enough for both kinds of answer, the unsigned count of characters and the signed number.
  int64_t result;     // characters copied, the number, or 1/0 for a write
  // For reading, the end mark is part of the text, so a missing NUL fails the case. A list of
  // names ends with two NULs, of which the result counts only the first.
  std::string bytes;  // Get: the buffer up to the result's end mark; Write: the file afterwards
  bool fileAfter;     // Write: whether the file exists afterwards
};

// Size and result are separate because the result leaves out the end mark: "Value" gives 5 from a
// buffer of 100, and 4 from a buffer of 5, where the NUL takes the last place.
IniCase Get(const char* title, const std::string& content, const char* section, const char* key,
            const char* def, uint32_t size, int64_t result, const std::string& bytes) {
  return IniCase{title, true, content, Op::Get, section, key, def, size, 0, result, bytes, true};
}
// Without a file the default goes through the same treatment as with one: 'dq' in quotes comes out
// as 2 characters. A list of sections is the exception: it is empty and ignores the default.
IniCase GetNoFile(const char* title, const char* section, const char* key, const char* def, uint32_t size,
                  int64_t result, const std::string& bytes) {
  return IniCase{title, false, "", Op::Get, section, key, def, size, 0, result, bytes, false};
}
// The default is returned when the key is missing or its value is empty. A value without digits is
// something else and gives 0.
IniCase Int(const char* title, const std::string& content, const char* section, const char* key, int32_t def,
            int64_t result) {
  return IniCase{title, true, content, Op::GetInt, section, key, nullptr, 0, def, result, "", true};
}
// The expected text is the whole file, so a case also fails when lines that were not asked for are
// changed. A call that must be refused passes the original content again.
IniCase Write(const char* title, const std::string& content, const char* section, const char* key,
              const char* value, bool result, const std::string& after) {
  return IniCase{title, true, content, Op::Write, section, key, value, 0, 0, result ? 1 : 0, after, true};
}
// Success and the existence of the file are given separately: deleting a key from a missing file
// succeeds, yet must not create the file.
IniCase WriteNoFile(const char* title, const char* section, const char* key, const char* value, bool result,
                    bool fileAfter, const std::string& after) {
  return IniCase{title, false, "", Op::Write, section, key, value, 0, 0, result ? 1 : 0, after, fileAfter};
}

// The accented letters must take one byte each, so this source has to stay in its 8-bit encoding.
// The list of sections counts on it: 4 for "Sec" with its NUL, 4 for "Pad", 12 for the accented
// name, 4 for "sec" and 4 for "a]b" make 28. Saved as UTF-8, the accented name would grow by two
// bytes and the count would be wrong.
const std::string kMain =
    "[Sec]\r\nKey=Value\r\n  spaced  =   a b  \r\nq1=\"quoted\"\r\nq2='single'\r\nq3=\"mixed'\r\n"
    "q4=\"\r\nq5=\"\"\r\neq=a=b\r\nnoeq\r\n;com=1\r\n[ Pad ]\r\np=1\r\n[COMUNICAÇÃO]\r\n"
    "PORTA=COM1\r\nAÇÃO=sim\r\n[sec]\r\ndup=2\r\n[Open\r\no=1\r\n[a]b]\r\nab=1\r\n";

// Mixes lines ended by CR, by LF and by both, with empty lines between them, and ends without any
// line end. Byte 0x1A counts as a blank and does not end the file: the key "j" stands right behind
// one and is still found. Byte 0xA0 is an ordinary character and stays part of the name and the
// value.
const std::string kLines =
    "\r\n\r\nk0=0\r\n[C]\rk1=1\rk2=2\r\r[D]\n\nk3=3\n[S]\r\nk=\tv\x1A\r\nt\xA0=x\xA0\r\n\x1Aj=1\r\n"
    "[E]\r\n[F]\r\nk=1";

// Results wrap at 32 bits: 99999999999 less 23 times 4294967296 is 1215752191, and 4294967295
// becomes -1. The row of sevens shows where reading stops: its first 29 digits wrap to -775480207,
// while the whole row would give 1908874353.
const std::string kNumbers =
    "[N]\r\na=12abc\r\nb=  -5\r\nc=+7\r\nd=0x1F\r\ne=abc\r\nf=\r\ng=4294967295\r\nh=99999999999\r\n"
    "i=\"15\"\r\nj=010\r\nk=- 3\r\nl=0b101\r\nm=0o17\r\nn=0X1f\r\no=-0x10\r\n"
    "p=7777777777777777777777777777777777777777\r\nq=\t9\r\n";

// Two sections, so that a deletion can be seen to end at the next header, and the second can be
// removed without touching the first.
const std::string kTwo = "[Sec]\r\nKey=new\r\nTwo=2\r\n[Other]\r\nK=v\r\n";
// "y" is only in the second section. A write to it adds a new line to the first section, while a
// deletion finds it in the second, so the two operations search differently.
const std::string kTwinSections = "[A]\r\nx=1\r\n[A]\r\ny=2\r\n";

// Both builds must give these answers, so a row changes only when the system's functions agree.
// Lists of names follow their own limit: "alpha" and "beta" with their NULs make 11 characters,
// and with the closing NUL 12 bytes, yet a buffer of 12 counts as too small. It gives 10, the size
// less 2, and only 13 gives the full 11. With less than 3 bytes no list of keys is given: at 2 the
// default comes instead.
std::vector<IniCase> IniCases() {
  return {
      // Values: names without regard to case, blanks and quotes.
      Get("plain value", kMain, "Sec", "Key", "d", 100, 5, B("Value\0")),
      Get("names in another case", kMain, "sEC", "kEY", "d", 100, 5, B("Value\0")),
      Get("blanks around the asked names", kMain, "  Sec  ", "  Key ", "d", 100, 5, B("Value\0")),
      Get("blanks around key and value", kMain, "Sec", "spaced", "d", 100, 3, B("a b\0")),
      Get("double quotes removed", kMain, "Sec", "q1", "d", 100, 6, B("quoted\0")),
      Get("single quotes removed", kMain, "Sec", "q2", "d", 100, 6, B("single\0")),
      Get("unlike quotes kept", kMain, "Sec", "q3", "d", 100, 7, B("\"mixed'\0")),
      Get("a lone quote kept", kMain, "Sec", "q4", "d", 100, 1, B("\"\0")),
      Get("empty quotes", kMain, "Sec", "q5", "d", 100, 0, B("\0")),
      Get("'=' inside the value", kMain, "Sec", "eq", "d", 100, 3, B("a=b\0")),
      Get("line without '=' is no value", kMain, "Sec", "noeq", "d", 100, 1, B("d\0")),
      Get("blanks inside the brackets", kMain, "Pad", "p", "d", 100, 1, B("1\0")),
      Get("8-bit section and key", kMain, "COMUNICAÇÃO", "AÇÃO", "d", 100, 3, B("sim\0")),
      Get("8-bit section in other ASCII case", kMain, "comunicaÇÃO", "porta", "d", 100, 4, B("COM1\0")),
      Get("8-bit letters compare as they are", kMain, "COMUNICAÇÃO", "ação", "d", 100, 1, B("d\0")),
      Get("only the first section of a name", kMain, "Sec", "dup", "d", 100, 1, B("d\0")),
      Get("header without ']'", kMain, "Open", "o", "d", 100, 1, B("d\0")),
      Get("the last ']' closes the name", kMain, "a]b", "ab", "d", 100, 1, B("1\0")),
      Get("missing section", kMain, "Nope", "Key", "d", 100, 1, B("d\0")),
      Get("missing key", kMain, "Sec", "Nope", "dflt", 100, 4, B("dflt\0")),
      // Cutting to the buffer.
      Get("buffer of 1", kMain, "Sec", "Key", "d", 1, 0, B("\0")),
      Get("buffer of 2", kMain, "Sec", "Key", "d", 2, 1, B("V\0")),
      Get("buffer one short", kMain, "Sec", "Key", "d", 5, 4, B("Valu\0")),
      Get("buffer that just fits", kMain, "Sec", "Key", "d", 6, 5, B("Value\0")),
      Get("quoted value cut", kMain, "Sec", "q1", "d", 6, 5, B("quote\0")),
      Get("quoted value with room", kMain, "Sec", "q1", "d", 8, 6, B("quoted\0")),
      // Defaults.
      Get("default loses trailing spaces", kMain, "Sec", "none", "dd   ", 100, 2, B("dd\0")),
      Get("default of spaces keeps one", kMain, "Sec", "none", "   ", 100, 1, B(" \0")),
      Get("default keeps leading spaces", kMain, "Sec", "none", "  dd", 100, 4, B("  dd\0")),
      Get("default loses its quotes", kMain, "Sec", "none", "\"dq\"", 100, 2, B("dq\0")),
      Get("null default", kMain, "Sec", "none", nullptr, 100, 0, B("\0")),
      Get("default cut", kMain, "Sec", "none", "default", 4, 3, B("def\0")),
      GetNoFile("missing file gives the default", "Sec", "Key", "'dq'", 100, 2, B("dq\0")),
      // Lists of keys and of sections.
      Get("keys of a section", kMain, "Sec", nullptr, "d", 200, 29,
          B("Key\0spaced\0q1\0q2\0q3\0q4\0q5\0eq\0\0")),
      Get("keys cut", kMain, "Sec", nullptr, "d", 10, 8, B("Key\0spac\0")),
      Get("keys in 3", kMain, "Sec", nullptr, "d", 3, 1, B("K\0")),
      Get("keys in 2 give the default", kMain, "Sec", nullptr, "d", 2, 1, B("d\0")),
      Get("keys in 1", kMain, "Sec", nullptr, "d", 1, 0, B("\0")),
      Get("keys of a missing section", kMain, "Nope", nullptr, "deflt", 100, 5, B("deflt\0")),
      Get("keys of an empty section", kLines, "E", nullptr, "dd", 100, 2, B("dd\0")),
      Get("keys with a null default", "[A]\r\nk=1\r\n", "A", nullptr, nullptr, 100, 2, B("k\0\0")),
      Get("keys that just fit", "[A]\r\nalpha=1\r\nbeta=2\r\n", "A", nullptr, "d", 13, 11,
          B("alpha\0beta\0\0")),
      Get("keys one short", "[A]\r\nalpha=1\r\nbeta=2\r\n", "A", nullptr, "d", 12, 10, B("alpha\0beta\0")),
      Get("keys cut after a name", "[A]\r\nalpha=1\r\nbeta=2\r\n", "A", nullptr, "d", 8, 6, B("alpha\0\0")),
      Get("sections", kMain, nullptr, nullptr, "d", 200, 28, B("Sec\0Pad\0COMUNICAÇÃO\0sec\0a]b\0\0")),
      Get("sections cut", kMain, nullptr, nullptr, "d", 8, 6, B("Sec\0Pa\0")),
      Get("sections in 1", kMain, nullptr, nullptr, "d", 1, 0, B("\0")),
      Get("sections that just fit", "[alpha]\r\n[beta]\r\n", nullptr, nullptr, "d", 13, 11,
          B("alpha\0beta\0\0")),
      Get("sections one short", "[alpha]\r\n[beta]\r\n", nullptr, nullptr, "d", 12, 10, B("alpha\0beta\0")),
      GetNoFile("sections of a missing file", nullptr, nullptr, "dd", 100, 0, B("\0")),
      GetNoFile("keys of a missing file", "A", nullptr, "dd", 100, 2, B("dd\0")),
      Get("sections of an empty file", "", nullptr, nullptr, "dd", 100, 0, B("\0")),
      // Lines.
      Get("text before the first header", kLines, "", "k0", "d", 100, 1, B("0\0")),
      Get("lines ended by CR alone", kLines, "C", "k2", "d", 100, 1, B("2\0")),
      Get("lines ended by LF alone", kLines, "D", "k3", "d", 100, 1, B("3\0")),
      Get("tab and Ctrl-Z are blanks", kLines, "S", "k", "d", 100, 1, B("v\0")),
      Get("leading Ctrl-Z", kLines, "S", "j", "d", 100, 1, B("1\0")),
      Get("no-break space is no blank", kLines, "S", "t", "d", 100, 1, B("d\0")),
      Get("no-break space in a name", kLines, "S", "t\xA0", "d", 100, 2, B("x\xA0\0")),
      Get("last line without line end", kLines, "F", "k", "d", 100, 1, B("1\0")),
      Get("sections over odd line ends", kLines, nullptr, nullptr, "d", 100, 10, B("C\0D\0S\0E\0F\0\0")),
      Get("UTF-8 file with its mark", "\xEF\xBB\xBF[U]\r\nk=caf\xC3\xA9\r\n", "U", "k", "d", 100, 4,
          B("caf\xE9\0")),
      Get("inner tab kept", "[A]\r\nk=a\tb\t\r\n", "A", "k", "d", 100, 3, B("a\tb\0")),
      Get("quoted blanks kept", "[A]\r\nk=\"  x  \"\r\n", "A", "k", "d", 100, 5, B("  x  \0")),
      // Numbers.
      Int("digits then text", kNumbers, "N", "a", 77, 12),
      Int("blanks and minus", kNumbers, "N", "b", 77, -5),
      Int("plus sign", kNumbers, "N", "c", 77, 7),
      Int("hexadecimal after 0x", kNumbers, "N", "d", 77, 31),
      Int("no digits", kNumbers, "N", "e", 77, 0),
      Int("empty value gives the default", kNumbers, "N", "f", 77, 77),
      Int("wraps at 32 bits", kNumbers, "N", "g", 77, -1),
      Int("wraps a long number", kNumbers, "N", "h", 77, 1215752191),
      Int("quotes removed first", kNumbers, "N", "i", 77, 15),
      Int("leading zero is decimal", kNumbers, "N", "j", 77, 10),
      Int("blank after the sign", kNumbers, "N", "k", 77, 0),
      Int("binary after 0b", kNumbers, "N", "l", 77, 5),
      Int("octal after 0o", kNumbers, "N", "m", 77, 15),
      Int("capital X is no prefix", kNumbers, "N", "n", 77, 0),
      Int("negative hexadecimal", kNumbers, "N", "o", 77, -16),
      Int("only 29 characters read", kNumbers, "N", "p", 77, -775480207),
      Int("tab before the digits", kNumbers, "N", "q", 77, 9),
      Int("missing key", kNumbers, "N", "zz", 77, 77),
      Int("missing section", kNumbers, "Nope", "a", -3, -3),
      // Writes.
      WriteNoFile("write creates the file", "Sec", "Key", "Val", true, true, "[Sec]\r\nKey=Val\r\n"),
      Write("key added at the end of its section", "[Sec]\r\nKey=Val\r\n[B]\r\n", "sec", "Two", "2", true,
            "[Sec]\r\nKey=Val\r\nTwo=2\r\n[B]\r\n"),
      Write("section added at the end", "[Sec]\r\nKey=Val\r\n", "Other", "K", "v", true,
            "[Sec]\r\nKey=Val\r\n[Other]\r\nK=v\r\n"),
      Write("replacing keeps the key's case", "[Sec]\r\nKey=Val\r\n", "SEC", "KEY", "new", true,
            "[Sec]\r\nKey=new\r\n"),
      Write("value loses leading blanks only", "[A]\r\nk=1\r\n", "A", "t", "\tx\t", true,
            "[A]\r\nk=1\r\nt=x\t\r\n"),
      Write("new key loses leading blanks only", "[A]\r\nx=1\r\n", " A ", " y ", "v ", true,
            "[A]\r\nx=1\r\ny =v \r\n"),
      Write("new section loses leading blanks only", "[A]\r\nx=1\r\n", " New ", "k", "v", true,
            "[A]\r\nx=1\r\n[New ]\r\nk=v\r\n"),
      Write("quotes written as given", "[A]\r\n", "A", "Q", "\"q\"", true, "[A]\r\nQ=\"q\"\r\n"),
      Write("empty value", "[A]\r\n", "A", "E", "", true, "[A]\r\nE=\r\n"),
      Write("value of blanks", "[A]\r\nk=1\r\n", "A", "k", "   ", true, "[A]\r\nk=\r\n"),
      Write("null value deletes the key", kTwo, "Sec", "two", nullptr, true,
            "[Sec]\r\nKey=new\r\n[Other]\r\nK=v\r\n"),
      Write("deleting the last key keeps the header", "[A]\r\nk=1\r\n", "A", "k", nullptr, true, "[A]\r\n"),
      Write("null key deletes the section", kTwo, "OTHER", nullptr, nullptr, true,
            "[Sec]\r\nKey=new\r\nTwo=2\r\n"),
      Write("deleting a missing section", kTwo, "None", nullptr, nullptr, true, kTwo),
      Write("deleting needs the exact key name", "[A]\r\nx=1\r\ny=v\r\n", "A", " y ", nullptr, true,
            "[A]\r\nx=1\r\ny=v\r\n"),
      WriteNoFile("deleting in a missing file", "S", "k", nullptr, true, false, ""),
      Write("flush request", kTwo, nullptr, nullptr, nullptr, false, kTwo),
      Write("no section", kTwo, nullptr, "k", "v", false, kTwo),
      Write("rewrite keeps comments, drops blank lines",
            "; header\r\n\r\n[A]\r\n; c\r\nx=1\r\n\r\n[B]\r\ny=2", "A", "z", "3", true,
            "; header\r\n[A]\r\n; c\r\nx=1\r\nz=3\r\n[B]\r\ny=2\r\n"),
      WriteNoFile("8-bit names and value", "COMUNICAÇÃO", "Ação", "Sim", true, true,
                  "[COMUNICAÇÃO]\r\nAção=Sim\r\n"),
      Write("8-bit names in other ASCII case", "[COMUNICAÇÃO]\r\nAção=Sim\r\n", "comunicaÇÃO", "AçãO", "Não",
            true, "[COMUNICAÇÃO]\r\nAção=Não\r\n"),
      Write("into the text before the headers", "k0=0\r\n[A]\r\nx=1\r\n", "", "k9", "9", true,
            "k0=0\r\nk9=9\r\n[A]\r\nx=1\r\n"),
      Write("only the first section of a name", kTwinSections, "A", "y", "3", true,
            "[A]\r\nx=1\r\ny=3\r\n[A]\r\ny=2\r\n"),
      Write("deleting a key looks in every section of the name", kTwinSections, "a", "y", nullptr, true,
            "[A]\r\nx=1\r\n[A]\r\n"),
      Write("deleting a section takes the first", kTwinSections, "a", nullptr, nullptr, true,
            "[A]\r\ny=2\r\n"),
      Write("a line without '=' gets a value", "[A]\r\nnoeq\r\n", "A", "noeq", "v", true,
            "[A]\r\nnoeq=v\r\n"),
      Write("odd text kept", "x", "A", "k", "v", true, "x\r\n[A]\r\nk=v\r\n"),
      Write("UTF-8 file stays UTF-8", "\xEF\xBB\xBF[U]\r\nk=1\r\n", "U", "e", "\xE9", true,
            "\xEF\xBB\xBF[U]\r\nk=1\r\ne=\xC3\xA9\r\n"),
  };
}

// Makes NULs, line ends and 8-bit bytes visible in a failure message. The backslash is written as
// a code too, so a real CR, shown as \x0D, cannot be confused with those four characters in the
// text.
std::string Printable(const std::string& bytes) {
  std::string out;
  // Unsigned, because a plain char may be negative: byte 0xE9 would then be widened and printed as
  // FFFFFFE9.
  for (unsigned char c : bytes) {
    if (c >= 0x20 && c < 0x7F && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

TEST(ProfileTest, TableOfIniCases) {
  testlib::TempRoot root;
  const std::vector<IniCase> cases = IniCases();
  // The index goes into the file name. The ASSERT on writing the file ends the whole table, while
  // a failed EXPECT only marks its case and the next one still runs.
  for (size_t i = 0; i < cases.size(); ++i) {
    const IniCase& c = cases[i];
    SCOPED_TRACE(c.title);
    // A file of its own for every case: nothing cached from another case can answer.
    const std::string file = root.Path("case" + std::to_string(i) + ".ini");
    if (c.fileBefore) {
      ASSERT_TRUE(testlib::WriteWholeFile(file, c.content));
    }
    switch (c.op) {
      case Op::Get: {
        // Guard bytes on both sides of the caller's buffer show any write outside it.
        std::string area(16 + c.size + 16, '#');
        // The service gets the address 16 bytes into the area and the size of the case alone, so
        // it cannot know of the guard bytes around it.
        uint32_t result =
            platform::ProfileGetString(c.section, c.key, c.text, &area[16], c.size, file.c_str());
        EXPECT_EQ(c.result, result);
        // Compares as many bytes as the case expects, end marks included. What lies behind them
        // inside the buffer is left open, since the rules do not settle it.
        EXPECT_EQ(Printable(c.bytes), Printable(area.substr(16, c.bytes.size())));
        EXPECT_EQ(std::string(16, '#'), area.substr(0, 16)) << "written before the buffer";
        // Catches an end mark put one place too far, the likely slip in the cases where the text
        // is cut to the buffer.
        EXPECT_EQ(std::string(16, '#'), area.substr(16 + c.size)) << "written past the buffer";
        break;
      }
      case Op::GetInt:
        // Compared as signed numbers: a wrapped 4294967295 has to arrive as -1.
        EXPECT_EQ(c.result, platform::ProfileGetInt(c.section, c.key, c.intDefault, file.c_str()));
        break;
      case Op::Write:
        EXPECT_EQ(c.result != 0, platform::ProfileWriteString(c.section, c.key, c.text, file.c_str()));
        // Checked even when the call should fail or change nothing, so that a file created by
        // mistake is noticed.
        EXPECT_EQ(c.fileAfter, platform::PathIsFile(file.c_str()));
        if (c.fileAfter) {
          EXPECT_EQ(Printable(c.bytes), Printable(testlib::ReadWholeFile(file)));
        }
        break;
    }
  }
}

TEST(ProfileTest, WrittenValuesReadBack) {
  testlib::TempRoot root;
  const std::string file = root.Path("DVC.INI");
  ASSERT_TRUE(platform::ProfileWriteString("COMUNICAÇÃO", "PORTA", "COM3", file.c_str()));
  // The leading blank is dropped on writing and the trailing one goes into the file. Reading the
  // number below gives 115200 all the same.
  ASSERT_TRUE(platform::ProfileWriteString("COMUNICAÇÃO", "VELOCIDADE", " 115200 ", file.c_str()));
  // The quotes are stored but taken off on reading, so 5 characters come back. The file comparison
  // at the end of this test still finds them.
  ASSERT_TRUE(platform::ProfileWriteString("ECF", "Modelo", "\"MFD Ç\"", file.c_str()));
  char buffer[64];
  EXPECT_EQ(4u, platform::ProfileGetString("comunicaÇÃO", "porta", "", buffer, sizeof buffer, file.c_str()));
  EXPECT_STREQ("COM3", buffer);
  EXPECT_EQ(115200, platform::ProfileGetInt("COMUNICAÇÃO", "VELOCIDADE", 0, file.c_str()));
  EXPECT_EQ(5u, platform::ProfileGetString("ECF", "MODELO", "", buffer, sizeof buffer, file.c_str()));
  EXPECT_STREQ("MFD \xC7", buffer);
  // The accented name with its NUL takes 12 characters and "ECF" with its NUL 4, which makes 16.
  // The closing NUL is not counted, so 17 bytes are compared below.
  EXPECT_EQ(16u, platform::ProfileGetString(nullptr, nullptr, "", buffer, sizeof buffer, file.c_str()));
  EXPECT_EQ(B("COMUNICA\xC7\xC3O\0ECF\0\0"), std::string(buffer, 17));

  // A null key removes the section with all its keys. The next read then has to give its default,
  // and must not answer from an earlier state of the file.
  ASSERT_TRUE(platform::ProfileWriteString("COMUNICAÇÃO", nullptr, nullptr, file.c_str()));
  EXPECT_EQ(3u,
            platform::ProfileGetString("COMUNICAÇÃO", "PORTA", "COM", buffer, sizeof buffer, file.c_str()));
  EXPECT_EQ("[ECF]\r\nModelo=\"MFD \xC7\"\r\n", testlib::ReadWholeFile(file));
}

TEST(ProfileTest, NoBufferCopiesNothing) {
  testlib::TempRoot root;
  const std::string file = root.Path("a.ini");
  ASSERT_TRUE(testlib::WriteWholeFile(file, "[A]\r\nk=v\r\n"));
  char buffer[4] = {'#', '#', '#', '#'};
  // With a size of 0 there is no room even for an end mark, so the first byte must stay as it was.
  EXPECT_EQ(0u, platform::ProfileGetString("A", "k", "d", buffer, 0, file.c_str()));
  EXPECT_EQ('#', buffer[0]);
  // A null buffer is treated as having no room, whatever size is passed with it.
  EXPECT_EQ(0u, platform::ProfileGetString("A", "k", "d", nullptr, 10, file.c_str()));
}

TEST(ProfileTest, WriteIntoAMissingFolderFails) {
  testlib::TempRoot root;
  // The file is created by a write when it is missing, but its folder is not.
  const std::string file = root.Path("no such folder\\x.ini");
  EXPECT_FALSE(platform::ProfileWriteString("A", "k", "v", file.c_str()));
  EXPECT_FALSE(platform::PathIsFile(file.c_str()));
}

// What only our parser is asked to do: the Windows build hands these to the system.
class OwnParserTest : public ::testing::Test {
 protected:
  // A skip in SetUp also keeps the test body from running, so the tests of this fixture need no
  // check of their own.
  void SetUp() override {
    if (platform::FileRoot().empty()) GTEST_SKIP() << "the system's private-profile functions";
  }
};

TEST_F(OwnParserTest, QuotedValueThatJustFitsIsWhole) {
  // Windows' rule is the plain one: size - 1 characters fit. (Wine's copy loses one more.)
  testlib::TempRoot root;
  const std::string file = root.Path("q.ini");
  ASSERT_TRUE(testlib::WriteWholeFile(file, "[A]\r\nk=\"abc\"\r\n"));
  // Room for three letters and the NUL. The value takes five characters in the file, so the quotes
  // have to come off before it is cut to the buffer; the other order would lose letters.
  char buffer[4];
  EXPECT_EQ(3u, platform::ProfileGetString("A", "k", "d", buffer, sizeof buffer, file.c_str()));
  EXPECT_STREQ("abc", buffer);
}

TEST_F(OwnParserTest, BareFileNameLiesInTheWindowsFolder) {
  testlib::TempRoot root;
  const std::string windows = platform::WindowsDirectory();
  // The drive's folder comes first, as DirectoryCreate makes no missing parents. The results are
  // not checked, because either folder may already exist, which also gives false.
  platform::DirectoryCreate(windows.substr(0, windows.find('\\')).c_str());
  platform::DirectoryCreate(windows.c_str());
  // Without a folder in the name, the file is not looked for in the current directory. The next
  // line reads it through its full path to show where it went.
  ASSERT_TRUE(platform::ProfileWriteString("A", "k", "v", "VELTRANOX.INI"));
  EXPECT_EQ("[A]\r\nk=v\r\n", testlib::ReadWholeFile(windows + "\\VELTRANOX.INI"));
}

TEST_F(OwnParserTest, FailedWriteKeepsTheOldFile) {
  testlib::TempRoot root;
  const std::string file = root.Path("keep.ini");
  ASSERT_TRUE(testlib::WriteWholeFile(file, "[A]\r\nk=1\r\n"));
  // A folder where the temporary file would go makes the write fail before the file changes.
  ASSERT_TRUE(platform::DirectoryCreate((file + ".~wr").c_str()));
  // This relies on the parser writing to the INI file's name with ".~wr" added. If that suffix
  // changes, the folder no longer stands in the way, the write succeeds and this test has to
  // follow.
  EXPECT_FALSE(platform::ProfileWriteString("A", "k", "2", file.c_str()));
  EXPECT_EQ("[A]\r\nk=1\r\n", testlib::ReadWholeFile(file));
}

TEST_F(OwnParserTest, NulBytesAndBrokenUtf8DoNotDerail) {
  testlib::TempRoot root;
  const std::string file = root.Path("odd.ini");
  // B keeps the NUL inside the key line; as a plain literal the content would end there. The key
  // after it is read first, to show that the NUL does not end the file.
  ASSERT_TRUE(testlib::WriteWholeFile(file, B("[A]\r\nk\0q=1\r\nj=2\r\n")));
  char buffer[32];
  EXPECT_EQ(1u, platform::ProfileGetString("A", "j", "d", buffer, sizeof buffer, file.c_str()));
  EXPECT_STREQ("2", buffer);
  // The name ends at the NUL, so the line answers to "k", while its value is still taken from
  // behind the '='.
  EXPECT_EQ(1u, platform::ProfileGetString("A", "k", "d", buffer, sizeof buffer, file.c_str()));
  EXPECT_STREQ("1", buffer);
  ASSERT_TRUE(
      testlib::WriteWholeFile(file, "\xEF\xBB\xBF[U]\r\nk=\xC3(\xE2\x82\xAC\xF0\x9F\x98\x80\xC3\r\n"));
  // A stray \xC3 gives "?" and the bracket after it is kept. The three bytes of the euro sign
  // become \x80, its place in the Windows code page. The four-byte character has no place there
  // and gives one "?", and the cut-off \xC3 at the end gives another, so 5 characters come out.
  EXPECT_EQ(5u, platform::ProfileGetString("U", "k", "d", buffer, sizeof buffer, file.c_str()));
  EXPECT_EQ(B("?(\x80??\0"), std::string(buffer, 6));
}

}  // namespace
