// The public header against the export table: every export built into this library is declared
// in include/veltecf.h for callers, with as many arguments as the table gives it.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <sstream>
#include <string>

#include "export_files.h"
#include "exports/export_table.h"

namespace {

// The header beside the export table's source: <source>/include/veltecf.h.
std::string HeaderText() {
  std::string table = VELTECF_EXPORTS_TABLE_FILE;
  const std::string tail = "src/exports/exports.tab";
  if (table.size() < tail.size()) return std::string();
  std::ifstream in(table.substr(0, table.size() - tail.size()) + "include/veltecf.h", std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The header without its comments, so that a name in a comment does not count as declared.
std::string WithoutComments(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text.compare(i, 2, "/*") == 0) {
      const size_t end = text.find("*/", i + 2);
      if (end == std::string::npos) break;
      i = end + 1;
      out += ' ';
    } else if (text.compare(i, 2, "//") == 0) {
      i = text.find('\n', i);
      if (i == std::string::npos) break;
      out += '\n';
    } else {
      out += text[i];
    }
  }
  return out;
}

// The number of parameters of the declaration "VELTECF_CALL name(...)"; -1 when not declared.
int DeclaredArgumentCount(const std::string& header, const std::string& name) {
  const std::string head = "VELTECF_CALL " + name + "(";
  const size_t at = header.find(head);
  if (at == std::string::npos) return -1;
  const size_t open = at + head.size();
  const size_t close = header.find(')', open);
  if (close == std::string::npos) return -1;
  std::string parameters = header.substr(open, close - open);
  std::string compact;
  for (char c : parameters) {
    if (!std::isspace(static_cast<unsigned char>(c))) compact += c;
  }
  if (compact.empty() || compact == "void") return 0;
  int count = 1;
  for (char c : compact) count += c == ',' ? 1 : 0;
  return count;
}

// The C name a caller declares: the .so's name (a decorated name without its '_' and "@N").
std::string CallerName(const ExportEntry& entry) {
  return entry.linuxName != nullptr && entry.linuxName[0] != '\0' ? entry.linuxName : entry.name;
}

bool IsCallerEntry(const ExportEntry& entry) {
  return entry.kind == ExportKind::kNamed || entry.kind == ExportKind::kDecorated ||
         entry.kind == ExportKind::kVersion;
}

TEST(PublicHeader, DeclaresEveryBuiltExportWithItsArguments) {
  const std::string header = WithoutComments(HeaderText());
  ASSERT_NE(std::string::npos, header.find("#define VELTECF_H")) << "include/veltecf.h not read";
  int checked = 0;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& entry = kExportTable[i];
    if (!IsCallerEntry(entry) || !IsExportBuilt(entry)) continue;
    const std::string name = CallerName(entry);
    const int declared = DeclaredArgumentCount(header, name);
    EXPECT_NE(-1, declared) << name << " (ordinal " << entry.ordinal << ") is built but not declared";
    if (declared >= 0) {
      EXPECT_EQ(ExportArgumentCount(entry), declared) << name;
    }
    ++checked;
  }
  // The sale's exports are among them: the walk saw the table.
  EXPECT_NE(nullptr, FindExport("ECF_VendeItem"));
  EXPECT_LT(0, checked);
}

TEST(PublicHeader, TheCountOfParametersIsReadFromTheDeclaration) {
  const std::string header =
      "int VELTECF_CALL ECF_A(void);\nint VELTECF_CALL ECF_B(const char* a,\n   int b);\n"
      "void VELTECF_CALL ECF_C(char* output);\n";
  EXPECT_EQ(0, DeclaredArgumentCount(header, "ECF_A"));
  EXPECT_EQ(2, DeclaredArgumentCount(header, "ECF_B"));
  EXPECT_EQ(1, DeclaredArgumentCount(header, "ECF_C"));
  EXPECT_EQ(-1, DeclaredArgumentCount(header, "ECF_D"));
  EXPECT_EQ(-1, DeclaredArgumentCount(WithoutComments("/* int VELTECF_CALL ECF_E(void); */"), "ECF_E"));
}

}  // namespace
