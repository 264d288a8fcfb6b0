// The export table against the export set, the .def file generated from it, and the built
// library's export directory (the DLL's PE export table, the .so's dynamic symbols), by name,
// by ordinal and with aliases at their targets' addresses; the not-executed lines and outputs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <thread>
#include <sstream>
#include <string>
#include <vector>

#include "export_files.h"
#include "exports/export_table.h"
#include "exports/export_shape.h"
#include "frame/api_frame.h"
#include "platform/clock.h"
#include "platform/shared_library.h"
#include "platform/sync.h"
#include "support/api_log.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

// The file is opened in binary mode, so offsets into a DLL or .so stay exact and no line ending is
// translated. A file that cannot be opened gives an empty string; callers have to test for that
// themselves.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The path is compiled in. The loader test passes it on as it is, while the test that reads the
// file as bytes first runs it through HostPath.
std::string BuiltLibraryFile() {
  std::string path = VELTECF_LIBRARY_FILE;
  return path;
}

// The host path of a file that the test names by its Windows path under Wine (Z: is the root).
std::string HostPath(const std::string& path) {
  // rfind with start position 0 can match only at the very beginning, so this is a prefix test:
  // "Z:/out/a.def" becomes "/out/a.def", and a path without the prefix comes back unchanged.
  return path.rfind("Z:", 0) == 0 ? path.substr(2) : path;
}

int CountKind(ExportKind kind) {
  int n = 0;
  for (int i = 0; i < kExportCount; ++i) {
    n += kExportTable[i].kind == kind ? 1 : 0;
  }
  return n;
}

TEST(ExportTable, HoldsTheWholeExportSet) {
  // The five kinds below add up to this total (424 + 3 + 426 + 1 + 2 = 856), so a row of some
  // further kind would upset at least one of the counts.
  EXPECT_EQ(kExportCount, 856);
  EXPECT_EQ(CountKind(ExportKind::kNamed), 424);
  EXPECT_EQ(CountKind(ExportKind::kDecorated), 3);
  EXPECT_EQ(CountKind(ExportKind::kNumbered), 426);
  EXPECT_EQ(CountKind(ExportKind::kVersion), 1);
  EXPECT_EQ(CountKind(ExportKind::kCom), 2);

  // One set takes both the DLL names and the Linux names, so a Linux name may not collide with
  // another row's name on either platform.
  std::set<std::string> names;
  std::set<int> ordinals;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    EXPECT_TRUE(names.insert(e.name).second) << e.name;
    // When both names are the same the row is entered once; a second insert would report the row
    // as a duplicate of itself.
    if (std::strcmp(e.linuxName, e.name) != 0) {
      EXPECT_TRUE(names.insert(e.linuxName).second) << e.linuxName;
    }
    EXPECT_TRUE(ordinals.insert(e.ordinal).second) << e.ordinal;
    // One 32-bit slot per argument letter.
    int letters = 0;
    // ECF_VendeItem, for example, has 36 argument bytes, so its string must hold nine of these
    // letters. Other characters in the string are passed over and do not count towards the size.
    for (const char* p = e.arguments; *p != '\0'; ++p) {
      letters += std::strchr("scoinx", *p) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(e.argumentBytes, 4 * letters) << e.name;
  }
  // Ordinals 306 to 308 (and their aliases' 695 to 697) are not used.
  for (uint16_t unused : {306, 307, 308, 695, 696, 697, 0, 862, 998, 1000}) {
    // 695 to 697 are 389 + 306 to 308. The remaining values probe the edges of the used ranges: 0
    // lies below the first ordinal, 862 follows 861, and 998 and 1000 enclose the lone 999.
    EXPECT_EQ(FindExportByOrdinal(unused), nullptr) << unused;
  }
}

// Checks the alias rows in three passes: general rules for each row, then the regular block at 389
// + n, then a sample of aliases outside that block whose ordinals follow no single offset.
TEST(ExportTable, AliasesCallExistingTargets) {
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    if (e.kind != ExportKind::kNumbered) {
      EXPECT_EQ(e.target, nullptr) << e.name;
      continue;
    }
    // A target must exist and must not itself be numbered, so an alias reaches its real export in
    // one step and no chain or cycle can form.
    const ExportEntry* target = FindExport(e.target);
    ASSERT_NE(target, nullptr) << e.name;
    EXPECT_NE(target->kind, ExportKind::kNumbered) << e.name;
    // With stdcall the called function removes its arguments from the stack. An alias whose size
    // differed from its target's would leave the caller's stack pointer wrong.
    EXPECT_EQ(e.argumentBytes, target->argumentBytes) << e.name;
    // A numbered row with another gate, such as ECF_213, has its own body, so it need not resolve
    // to its target or share its built state.
    if (e.gate == ExportGate::kAlias) {
      EXPECT_EQ(ResolveExport(e), target);
      EXPECT_EQ(e.built, target->built) << e.name;
    }
  }
  // ECF_nnn at ordinal 389 + n calls the export of ordinal n.
  for (int n = 1; n <= 389; ++n) {
    const ExportEntry* named = FindExportByOrdinal(static_cast<uint16_t>(n));
    const ExportEntry* alias = FindExportByOrdinal(static_cast<uint16_t>(389 + n));
    if (named == nullptr) {
      EXPECT_EQ(alias, nullptr) << n;
      continue;
    }
    ASSERT_NE(alias, nullptr) << n;
    // Eight bytes hold the longest name exactly: "ECF_389" is seven characters plus the NUL. A
    // fourth digit would be cut off by snprintf.
    char expected[8];
    std::snprintf(expected, sizeof(expected), "ECF_%03d", n);
    EXPECT_STREQ(alias->name, expected);
    EXPECT_STREQ(alias->target, named->name);
  }
  struct Case {
    const char* alias;
    uint16_t ordinal;
    const char* target;
  };
  // Ordinals 781 and 782 belong to the two COM entry points, so the numbering shifts here: ECF_390
  // sits at 780, ECF_783 at 784 and ECF_784 at 786. In the samples from ECF_790 on, number and
  // ordinal are the same.
  const Case cases[] = {
      {"ECF_390", 780, "ECF_GeraRFD"},
      {"ECF_783", 784, "ECF_GeraRegistrosCAT52MFD"},
      {"ECF_784", 786, "ECF_ConfigurarECF"},
      {"ECF_785", 788, "ECF_MsgLog"},
      {"ECF_790", 790, "ECF_DataHoraGravacaoUsuarioSWBasicoMFAdicional"},
      {"ECF_820", 820, "ECF_AbreLiaisonK"},
      {"ECF_821", 821, "_ECF_StatusEstendidoMFDStr@4"},
      {"ECF_822", 822, "_ECF_VerificaFlagCorteMFDStr@4"},
      {"ECF_823", 823, "_ECF_FlagsFiscais3MFDStr@4"},
      {"ECF_829", 829, "ECF_Registry_MensagemMania"},
      {"ECF_831", 831, "ECF_Registry_MensagemLegal"},
      {"ECF_857", 857, "ECF_Registry_MensagemParanaLegal"},
  };
  for (const Case& c : cases) {
    const ExportEntry* e = FindExport(c.alias);
    ASSERT_NE(e, nullptr) << c.alias;
    EXPECT_EQ(e->ordinal, c.ordinal) << c.alias;
    EXPECT_STREQ(e->target, c.target) << c.alias;
  }
  // ECF_213 has a body of its own that writes no not-executed line.
  const ExportEntry* own = FindExport("ECF_213");
  ASSERT_NE(own, nullptr);
  EXPECT_EQ(own->gate, ExportGate::kApiCall);
  EXPECT_EQ(own->firstMode, 1);
  EXPECT_STREQ(own->notExecutedFormat, "");
}

// Pins single rows by literal values first, then tallies the gate and mode combinations over the
// table. The samples show which row is wrong, and the tally catches a change in a row that no
// sample covers.
TEST(ExportTable, OrdinalsGatesAndStdcallSizes) {
  struct Case {
    const char* name;
    uint16_t ordinal;
    ExportGate gate;
    int firstMode;
    int secondMode;
    int bytes;
  };
  const Case cases[] = {
      {"ECF_AberturaDoDia", 1, ExportGate::kApiCall, 1, 0, 8},
      {"ECF_VendeItem", 174, ExportGate::kApiCallEx, 0, 1, 36},
      {"ECF_VersaoDll", 197, ExportGate::kApiCall, 0, 0, 4},
      {"ECF_ResetaImpressora", 146, ExportGate::kApiCall, -1, 0, 0},
      {"ECF_NumeroCupom", 116, ExportGate::kApiCallEx, 2, 0, 4},
      {"ECF_AumentaDescricaoItem", 18, ExportGate::kTwoGates, 0, 0, 4},
      {"ECF_AbreLiaisonK", 819, ExportGate::kLockOnly, 0, 0, 8},
      {"ECF_DownloadSB", 371, ExportGate::kNone, 0, 0, 4},
      {"ECF_GeraRegistrosSPEDMFD", 832, ExportGate::kApiCall, 0, 0, 48},
      {"ECF_ArquivoSintegra2004MFD", 366, ExportGate::kApiCall, 0, 0, 68},
      {"ECF_EnviarLogotipoAutenticacao", 999, ExportGate::kApiCall, 0, 0, 4},
      {"_ECF_FlagsFiscais3MFDStr@4", 858, ExportGate::kApiCall, 0, 0, 4},
      {"_ECF_StatusEstendidoMFDStr@4", 859, ExportGate::kApiCallEx, 3, 0, 4},
      {"_ECF_VerificaFlagCorteMFDStr@4", 860, ExportGate::kApiCall, 0, 0, 4},
      {"_SistemaGetVersion@4", 861, ExportGate::kNone, 0, 0, 4},
      {"DllCanUnloadNow", 781, ExportGate::kNone, 0, 0, 0},
      {"DllGetClassObject", 782, ExportGate::kNone, 0, 0, 12},
  };
  for (const Case& c : cases) {
    const ExportEntry* e = FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    EXPECT_EQ(e->ordinal, c.ordinal) << c.name;
    EXPECT_EQ(e->gate, c.gate) << c.name;
    // Modes are compared just for these two gates; the zeros given for the other sample rows are
    // not checked in this loop.
    if (c.gate == ExportGate::kApiCall || c.gate == ExportGate::kApiCallEx) {
      EXPECT_EQ(e->firstMode, c.firstMode) << c.name;
      EXPECT_EQ(e->secondMode, c.secondMode) << c.name;
    }
    EXPECT_EQ(e->argumentBytes, c.bytes) << c.name;
  }
  // The decorated names carry their own argument size.
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    // The search runs from the end, so the digits after the last '@' are read:
    // "_ECF_FlagsFiscais3MFDStr@4" must have 4 argument bytes. Names without an '@' are skipped.
    const char* at = std::strrchr(e.name, '@');
    if (at != nullptr) {
      EXPECT_EQ(std::atoi(at + 1), e.argumentBytes) << e.name;
    }
  }
  // How many exports take each gate.
  std::map<std::string, int> gates;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    // Aliases, the version export and the COM entry points stay out of the tally, which leaves 424
    // + 3 = 427 rows.
    if (e.kind != ExportKind::kNamed && e.kind != ExportKind::kDecorated) {
      continue;
    }
    // The colons keep the numbers apart, so a mode of -1 or a value of two digits cannot run into
    // its neighbour and produce the key of another combination.
    std::string key = std::to_string(static_cast<int>(e.gate)) + ":" +
                      std::to_string(e.firstMode) + ":" + std::to_string(e.secondMode);
    ++gates[key];
  }
  // Has to build the same text as the key in the loop above. If the formats drift apart, the
  // lookup creates a new entry with count 0 and the expectations fail.
  auto key = [](ExportGate gate, int a, int b) {
    return std::to_string(static_cast<int>(gate)) + ":" + std::to_string(a) + ":" +
           std::to_string(b);
  };
  // The counts from here on add up to 427, the number of rows tallied, so a row with a combination
  // that is not listed must make one of these counts too small.
  EXPECT_EQ(gates[key(ExportGate::kApiCall, 0, 0)], 245);
  EXPECT_EQ(gates[key(ExportGate::kApiCall, 1, 0)], 112);
  EXPECT_EQ(gates[key(ExportGate::kApiCall, -1, 0)], 6);
  EXPECT_EQ(gates[key(ExportGate::kApiCallEx, 3, 0)], 36);
  EXPECT_EQ(gates[key(ExportGate::kApiCallEx, 2, 0)], 13);
  EXPECT_EQ(gates[key(ExportGate::kApiCallEx, 1, 0)], 3);
  EXPECT_EQ(gates[key(ExportGate::kApiCallEx, 0, 1)], 4);
  EXPECT_EQ(gates[key(ExportGate::kApiCallEx, 0, 0)], 1);
  EXPECT_EQ(gates[key(ExportGate::kTwoGates, 0, 0)], 1);
  EXPECT_EQ(gates[key(ExportGate::kLockOnly, 0, 0)], 5);
  EXPECT_EQ(gates[key(ExportGate::kNone, 0, 0)], 1);
}

// The built rows as the DLL names them: name, ordinal and the symbol@bytes that holds the body.
std::set<std::string> BuiltDefLines() {
  std::set<std::string> lines;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    if (IsExportBuilt(e)) {
      // The version row gives "_SistemaGetVersion@4=VeltecfSistemaGetVersion@4 @861": public name,
      // symbol with its stdcall size, then the ordinal. The spacing matters, because the lines are
      // compared as whole strings.
      lines.insert(std::string(e.name) + "=" + e.symbol + "@" + std::to_string(e.argumentBytes) +
                   " @" + std::to_string(e.ordinal) + (e.kind == ExportKind::kCom ? " PRIVATE" : ""));
    }
  }
  return lines;
}

TEST(ExportTable, GeneratedDefFileHoldsTheBuiltRows) {
  // The text was read in binary and getline removes just the '\n', so the .def file must have
  // plain LF endings. A '\r' would stay on the line and make the comparisons fail.
  std::istringstream def(ReadFile(HostPath(VELTECF_EXPORTS_DEF_FILE)));
  std::string line;
  ASSERT_TRUE(std::getline(def, line));
  EXPECT_EQ(line, "LIBRARY VELTECF.DLL");
  ASSERT_TRUE(std::getline(def, line));
  EXPECT_EQ(line, "EXPORTS");
  std::set<std::string> lines;
  while (std::getline(def, line)) {
    // The insert result is checked because the set would otherwise swallow a repeated line without
    // a trace.
    EXPECT_TRUE(lines.insert(line).second) << line;
  }
  // Comparing sets finds missing and surplus lines alike but leaves the order of the rows in the
  // file free.
  EXPECT_EQ(lines, BuiltDefLines());
  // Written out by hand, so it still fails if the generator and BuiltDefLines both change to the
  // same wrong format.
  EXPECT_EQ(lines.count("_SistemaGetVersion@4=VeltecfSistemaGetVersion@4 @861"), 1u);
#ifdef _WIN32
  // The two COM entry points at their ordinals, out of the import library.
  EXPECT_EQ(lines.count("DllCanUnloadNow=DllCanUnloadNow@0 @781 PRIVATE"), 1u);
  EXPECT_EQ(lines.count("DllGetClassObject=DllGetClassObject@12 @782 PRIVATE"), 1u);
#endif
}

struct ExportedSymbol {
  std::string name;
  int ordinal;  // 0 on Linux
  // An RVA for a PE image and the symbol value for an ELF image. The two are not comparable with
  // each other; the tests compare addresses within a single image.
  uint64_t address;
};

// If the four bytes would end beyond the image the result stays 0, so a truncated file produces
// zero counts and offsets instead of a read past the buffer. memcpy is used because the offset may
// be unaligned. The bytes are taken in host order, which fits the little-endian files read here.
uint32_t Read32(const std::string& image, size_t at) {
  uint32_t v = 0;
  if (at + 4 <= image.size()) {
    std::memcpy(&v, image.data() + at, 4);
  }
  return v;
}
uint16_t Read16(const std::string& image, size_t at) {
  uint16_t v = 0;
  if (at + 2 <= image.size()) {
    std::memcpy(&v, image.data() + at, 2);
  }
  return v;
}
uint64_t Read64(const std::string& image, size_t at) {
  uint64_t v = 0;
  if (at + 8 <= image.size()) {
    std::memcpy(&v, image.data() + at, 8);
  }
  return v;
}

// The export directory of a PE32 image: every function with its ordinal and its names.
std::vector<ExportedSymbol> ReadPeExports(const std::string& image) {
  std::vector<ExportedSymbol> symbols;
  // The DOS header keeps the file offset of the PE header at 0x3C. The value compared next is the
  // signature "PE\0\0" read as a little-endian number.
  uint32_t pe = Read32(image, 0x3C);
  if (Read32(image, pe) != 0x00004550) {
    return symbols;
  }
  // The 20-byte COFF header follows the 4-byte signature. It gives the number of sections and the
  // size of the optional header, which is needed to find the section table behind it.
  size_t coff = pe + 4;
  uint16_t sectionCount = Read16(image, coff + 2);
  uint16_t optionalSize = Read16(image, coff + 16);
  size_t optional = coff + 20;
  // 0x10B marks PE32. The 64-bit format places its data directories elsewhere, so the offset 96
  // used below would be wrong for it; such an image gives an empty list, which the calling test
  // then reports as missing exports.
  if (Read16(image, optional) != 0x10B) {
    return symbols;
  }
  uint32_t exportRva = Read32(image, optional + 96);
  size_t sections = optional + optionalSize;
  // Turns an address in the loaded image into an offset in the file through the 40-byte section
  // headers. With a section at 0x1000 whose data starts at file offset 0x400, RVA 0x1234 becomes
  // 0x634. An RVA outside the sections gives the image size, from which the Read helpers return 0.
  auto offsetOf = [&](uint32_t rva) -> size_t {
    for (uint16_t s = 0; s < sectionCount; ++s) {
      size_t h = sections + 40u * s;
      uint32_t va = Read32(image, h + 12);
      uint32_t size = Read32(image, h + 16);
      uint32_t raw = Read32(image, h + 20);
      if (rva >= va && rva < va + size) {
        return raw + (rva - va);
      }
    }
    return image.size();
  };
  // If the directory cannot be mapped, the counts below read as 0 and neither loop runs.
  size_t dir = offsetOf(exportRva);
  uint32_t base = Read32(image, dir + 16);
  uint32_t functionCount = Read32(image, dir + 20);
  uint32_t nameCount = Read32(image, dir + 24);
  size_t functions = offsetOf(Read32(image, dir + 28));
  size_t names = offsetOf(Read32(image, dir + 32));
  size_t nameOrdinals = offsetOf(Read32(image, dir + 36));
  // Remembers which function slots the name table has covered, so that the second loop adds just
  // the slots exported by ordinal alone.
  std::set<uint32_t> named;
  for (uint32_t i = 0; i < nameCount; ++i) {
    size_t at = offsetOf(Read32(image, names + 4u * i));
    // The ordinal table holds an index into the function table, not the ordinal itself. With a
    // base of 1, index 860 stands for ordinal 861, while the address is read with the index
    // without the base.
    uint16_t index = Read16(image, nameOrdinals + 2u * i);
    named.insert(index);
    // A name that cannot be mapped falls back to the start of the image, which keeps the pointer
    // inside the buffer; the resulting text begins with the file's own header and matches no
    // export name.
    symbols.push_back({std::string(image.c_str() + (at < image.size() ? at : 0)),
                       static_cast<int>(base + index), Read32(image, functions + 4u * index)});
  }
  for (uint32_t i = 0; i < functionCount; ++i) {
    uint32_t rva = Read32(image, functions + 4u * i);
    // A zero address is a gap in the ordinal range, such as an unused ordinal, and is not an
    // export. A filled slot without a name is kept with an empty name so that the test can report
    // it.
    if (rva != 0 && named.count(i) == 0) {
      symbols.push_back({"", static_cast<int>(base + i), rva});
    }
  }
  return symbols;
}

// The defined global and weak symbols of an ELF64 image's dynamic symbol table.
std::vector<ExportedSymbol> ReadElfExports(const std::string& image) {
  std::vector<ExportedSymbol> symbols;
  // The literal is split because "\x7FE" would be read as one longer hex escape, E being a hex
  // digit. The size check covers the 64-byte ELF64 header, and 2 in byte 4 marks the 64-bit class.
  if (image.compare(0, 4, "\x7F" "ELF") != 0 || image.size() < 64 || image[4] != 2) {
    return symbols;
  }
  // The ELF header gives the section header table's offset, the size of one entry and the number
  // of entries.
  uint64_t sectionOffset = Read64(image, 0x28);
  uint16_t entrySize = Read16(image, 0x3A);
  uint16_t count = Read16(image, 0x3C);
  for (uint16_t s = 0; s < count; ++s) {
    size_t h = sectionOffset + static_cast<size_t>(entrySize) * s;
    if (Read32(image, h + 4) != 11) {  // SHT_DYNSYM
      continue;
    }
    uint64_t offset = Read64(image, h + 0x18);
    uint64_t size = Read64(image, h + 0x20);
    // The link field of the symbol section is the index of the section with its names, so the
    // string offset comes from that section's header and not from the current one.
    uint32_t link = Read32(image, h + 0x28);
    uint64_t stringOffset = Read64(image, sectionOffset + static_cast<size_t>(entrySize) * link + 0x18);
    // An ELF64 symbol takes 24 bytes. Testing the end of the entry against the end of the section
    // leaves out a partial entry at the tail.
    for (uint64_t at = offset; at + 24 <= offset + size; at += 24) {
      uint32_t name = Read32(image, at);
      uint8_t binding = static_cast<uint8_t>(image[at + 4]) >> 4;
      uint16_t sectionIndex = Read16(image, at + 6);
      // Section index 0 marks a symbol the library imports, not one it defines. The binding is the
      // upper half of the info byte: 0x12 gives 1, global; 2 is weak. Local symbols are dropped.
      if (sectionIndex == 0 || (binding != 1 && binding != 2)) {
        continue;
      }
      symbols.push_back({std::string(image.c_str() + stringOffset + name), 0, Read64(image, at + 8)});
    }
  }
  return symbols;
}

TEST(ExportTable, LibraryExportsExactlyTheBuiltRows) {
  std::string image = ReadFile(HostPath(BuiltLibraryFile()));
  ASSERT_FALSE(image.empty());
  // The DLL by name and ordinal; the .so by its names.
  bool pe = image.compare(0, 2, "MZ") == 0;
  // The format is chosen from the file's first bytes, not from the platform the test was built
  // for.
  std::vector<ExportedSymbol> symbols = pe ? ReadPeExports(image) : ReadElfExports(image);
  std::map<std::string, uint64_t> addressOf;
  std::set<std::string> exported;
  std::set<std::string> expected;
  for (const ExportedSymbol& s : symbols) {
    EXPECT_FALSE(s.name.empty()) << "ordinal " << s.ordinal << " has no name";
    // For a DLL the ordinal is part of the compared text, as in "ECF_AberturaDoDia @1", so a right
    // name at a wrong ordinal fails. The expected set below must use the same format.
    exported.insert(pe ? s.name + " @" + std::to_string(s.ordinal) : s.name);
    addressOf[s.name] = s.address;
  }
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    if (IsExportBuilt(e)) {
      expected.insert(pe ? std::string(e.name) + " @" + std::to_string(e.ordinal) : e.linuxName);
    }
  }
  // Equality works both ways: a built row that is not exported fails, and so does a symbol that
  // leaks out without a built row.
  EXPECT_EQ(exported, expected);
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    const ExportEntry* target = ResolveExport(e);
    if (IsExportBuilt(e) && target != &e && target != nullptr) {
      const char* name = pe ? e.name : e.linuxName;
      const char* targetName = pe ? target->name : target->linuxName;
      // Indexing the map gives 0 for a name that is absent, so two missing names would compare
      // equal here; the set comparison above is what reports them.
      EXPECT_EQ(addressOf[name], addressOf[targetName]) << e.name;
    }
  }
}

// Asks the system loader for the addresses, where the previous test parses the file itself, and
// then calls one export for real.
TEST(ExportTable, LoadedLibraryResolvesEveryBuiltExport) {
  std::string path = BuiltLibraryFile();
#ifdef _WIN32
  HMODULE module = LoadLibraryA(path.c_str());
  ASSERT_NE(module, nullptr) << path;
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    FARPROC byName = GetProcAddress(module, e.name);
    FARPROC byOrdinal = GetProcAddress(module, MAKEINTRESOURCEA(e.ordinal));
    // Rows marked as not built must be absent by name as well as by ordinal; a stub left in their
    // place would fail here.
    if (!IsExportBuilt(e)) {
      EXPECT_EQ(byName, nullptr) << e.name;
      EXPECT_EQ(byOrdinal, nullptr) << e.ordinal;
      continue;
    }
    EXPECT_NE(byName, nullptr) << e.name;
    EXPECT_EQ(byName, byOrdinal) << e.name;
    const ExportEntry* target = ResolveExport(e);
    ASSERT_NE(target, nullptr) << e.name;
    EXPECT_EQ(byName, GetProcAddress(module, target->name)) << e.name;
  }
  using VersionFunction = void(__stdcall*)(char*);
  // The pointer type must keep __stdcall: the export removes its 4 argument bytes itself, and a
  // call with another convention would unbalance the stack.
  auto version = reinterpret_cast<VersionFunction>(
      reinterpret_cast<void*>(GetProcAddress(module, "_SistemaGetVersion@4")));
#else
  platform::SharedLibrary library;
  ASSERT_TRUE(library.Load(path.c_str())) << library.LastError();
  for (int i = 0; i < kExportCount; ++i) {
    const ExportEntry& e = kExportTable[i];
    void* address = library.Resolve(e.linuxName);
    if (!IsExportBuilt(e)) {
      EXPECT_EQ(address, nullptr) << e.linuxName;
      continue;
    }
    EXPECT_NE(address, nullptr) << e.linuxName;
    const ExportEntry* target = ResolveExport(e);
    ASSERT_NE(target, nullptr) << e.name;
    EXPECT_EQ(address, library.Resolve(target->linuxName)) << e.name;
  }
  using VersionFunction = void (*)(char*);
  // The Linux library exports this function without the leading underscore and the "@4".
  auto version = reinterpret_cast<VersionFunction>(library.Resolve("SistemaGetVersion"));
#endif
  // The version export answers at once, without a connection: name, a blank and the version.
  ASSERT_NE(version, nullptr);
  char text[1100];
  // The buffer is filled with a non-zero byte first, so a NUL found afterwards must have been
  // written by the call.
  std::memset(text, 'x', sizeof(text));
  auto start = std::chrono::steady_clock::now();
  version(text);
  auto elapsed = std::chrono::steady_clock::now() - start;
  EXPECT_LT(elapsed, std::chrono::seconds(1));
  EXPECT_NE(std::memchr(text, '\0', sizeof(text)), nullptr);
  version(nullptr);  // a null buffer is refused, not written through
#ifdef _WIN32
  FreeLibrary(module);
#endif
}

ExportArgument Text(const char* text) {
  ExportArgument a;
  a.text = text;
  return a;
}
ExportArgument Buffer(char* buffer) {
  ExportArgument a;
  a.buffer = buffer;
  return a;
}
ExportArgument Value(int32_t value) {
  ExportArgument a;
  a.value = value;
  return a;
}
// Keeps the address of the caller's variable, so WriteExportOutputs writes straight into it and
// the test reads the result from there.
ExportArgument Integer(int32_t* integer) {
  ExportArgument a;
  a.integer = integer;
  return a;
}

// Formats the line for one export. An unknown name returns "no entry", so the comparison in the
// caller fails with readable text and no null entry is dereferenced.
std::string NotExecuted(const char* name, std::vector<ExportArgument> arguments) {
  const ExportEntry* e = FindExport(name);
  if (e == nullptr) {
    return "no entry";
  }
  char line[2048];
  int n = FormatNotExecutedLine(*e, arguments.data(), static_cast<int>(arguments.size()), line,
                                sizeof(line));
  // The returned length leaves out the NUL, and it is 0 for an export with an empty format such as
  // ECF_213.
  EXPECT_EQ(n, static_cast<int>(std::strlen(line)));
  return line;
}

TEST(ExportTable, NotExecutedLines) {
  char buffer[16] = "";
  struct Case {
    const char* name;
    std::vector<ExportArgument> arguments;
    const char* line;
  };
  // The cases show that limits and padding belong to the single export: ECF_AbreCupom cuts its 33
  // characters to 29, ECF_VendeItem cuts its first 18 to 14, and numbers are padded to two places
  // in one and four in the other. A null text appears as \" \" or \"null\" depending on the
  // export, and buffers print as 0x00. Accented letters are one Latin-1 byte each.
  const Case cases[] = {
      {"ECF_AbreCupom", {Text("123456789012345678901234567890XYZ")},
       "fun\xE7\xE3o N\xC3O executada:  ECF_AbreCupom(\"12345678901234567890123456789\")"},
      {"ECF_VendeItem",
       {Text("789123456789012345"), Text("Arroz"), Text("FF"), Text("I"), Text("1"), Value(2),
        Text("1000"), Text("$"), Text("0")},
       "fun\xE7\xE3o N\xC3O executada:  ECF_VendeItem(\"78912345678901\",\"Arroz\",\"FF\",\"I\","
       "\"1\", 2,\"1000\",\"$\",\"0\")"},
      {"ECF_ProgramaAliquota", {Text("1800"), Value(1)},
       "fun\xE7\xE3o N\xC3O executada:  ECF_ProgramaAliquota(\"1800\",   1)"},
      {"ECF_NULL", {Value(0)}, "fun\xE7\xE3o N\xC3O executada:  ECF_NULL(0)"},
      {"ECF_NumeroCupom", {Buffer(buffer)}, "fun\xE7\xE3o N\xC3O executada:  ECF_NumeroCupom(0x00)"},
      {"ECF_TEF_TravarTeclado", {Text(nullptr)},
       "fun\xE7\xE3o N\xC3O executada: ECF_TEF_TravarTeclado(\" \")"},
      {"ECF_LigaDesligaJanelas", {Text("9"), Text(nullptr)},
       "fun\xE7\xE3o N\xC3O executada: ECF_LigaDesligaJanelas(\"9\", \" \")"},
      {"ECF_Registry_RetornaValor", {Text(nullptr), Text("Log"), Buffer(buffer)},
       "fun\xE7\xE3o N\xC3O executada: ECF_Registry_RetornaValor(\"null\",\"Log\",0x00)"},
      {"ECF_RetornaIndiceNomeMP", {Buffer(buffer), Text("Dinheiro")},
       "fun\xE7\xE3o N\xC3O executada: ECF_RetornaIndiceNomeMP(0x00,\"Dinheiro\")"},
      {"ECF_FechaCupomResumido", {Text("Dinheiro"), Text("Obrigado")},
       "fun\xE7\xE3o NAO executada:  ECF_FechaCupomResumido(\"Dinheiro\",\"Obrigado\")"},
      {"ECF_TransferenciaMesa", {Value(0), Value(0)},
       "fun\xE7\xE3o N\xC3O executada:  ECF_TransferenciaMesa( fun\xE7\xE3o inv\xE1lida)"},
      {"ECF_CfgPermMensPromoCNF", {Text("1")},
       "fun\xE7\xE3o N\xC3O executada:  ECF_CfgPermMensPromoCNF(sempre esta'  habilitado)"},
      // Lines built from the arguments.
      {"ECF_AberturaDoDia", {Text("1000"), Text(nullptr)},
       "fun\xE7\xE3o N\xC3O executada: ECF_AberturaDoDia(\"1000\",\"null\")"},
      {"ECF_NomeiaTotalizadorNaoSujeitoIcms", {Value(3), Text("CONTA DE LUZ")},
       "fun\xE7\xE3o N\xC3O executada: ECF_NomeiaTotalizadorNaoSujeitoIcms(   3,\"CONTA DE LUZ\")"},
      {"ECF_AbreBilhetePassagem", {},
       "fun\xE7\xE3o N\xC3O executada: ECF_AbreBilhetePassagem(...)"},
      {"ECF_DataHoraImpressora", {Buffer(buffer), Buffer(buffer)},
       "fun\xE7\xE3o N\xC3O executada: ECF_DataHoraImpressora(0x00,0x00)"},
      {"ECF_ZAUTO", {Text("S")}, "fun\xE7\xE3o N\xC3O executada: ECF_ZAUTO(\"S\")"},
      {"ECF_LeituraX", {}, "fun\xE7\xE3o N\xC3O executada: ECF_LeituraX()"},
      {"_ECF_FlagsFiscais3MFDStr@4", {Buffer(buffer)},
       "fun\xE7\xE3o N\xC3O executada: ECF_FlagsFiscais3MFDStr(0x00)"},
      {"ECF_213", {Value(0)}, ""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(NotExecuted(c.name, c.arguments), c.line) << c.name;
  }
  // A short buffer gets the start of the line and its NUL.
  const ExportEntry* e = FindExport("ECF_LeituraX");
  ASSERT_NE(e, nullptr);
  char small[8];
  // Seven characters and the NUL fill the eight bytes. The return value is the length actually
  // stored, not that of the full line.
  EXPECT_EQ(FormatNotExecutedLine(*e, nullptr, 0, small, sizeof(small)), 7);
  EXPECT_STREQ(small, "fun\xE7\xE3o ");
}

TEST(ExportTable, OutputsWrittenBeforeTheGateAndOnRefusal) {
  // Status answers of a printer off line only when the gate refuses.
  {
    // 99 differs from the three expected answers, so an output that was not written shows up.
    int32_t ack = 99, st1 = 99, st2 = 99;
    std::vector<ExportArgument> a = {Integer(&ack), Integer(&st1), Integer(&st2)};
    const ExportEntry* e = FindExport("ECF_VerificaEstadoImpressora");
    ASSERT_NE(e, nullptr);
    WriteExportOutputs(*e, ExportOutputTime::kBeforeGate, a.data(), 3);
    EXPECT_EQ(ack, 99);
    WriteExportOutputs(*e, ExportOutputTime::kOnRefusal, a.data(), 3);
    EXPECT_EQ(ack, 6);
    EXPECT_EQ(st1, 16);
    EXPECT_EQ(st2, 1);
  }
  {
    // This variant has a fourth output, which receives 13 on refusal in addition to the same three
    // status values.
    int32_t v[4] = {0, 0, 0, 0};
    std::vector<ExportArgument> a = {Integer(&v[0]), Integer(&v[1]), Integer(&v[2]), Integer(&v[3])};
    const ExportEntry* e = FindExport("ECF_RetornoImpressoraMFD");
    ASSERT_NE(e, nullptr);
    WriteExportOutputs(*e, ExportOutputTime::kOnRefusal, a.data(), 4);
    EXPECT_EQ(v[0], 6);
    EXPECT_EQ(v[1], 16);
    EXPECT_EQ(v[2], 1);
    EXPECT_EQ(v[3], 13);
  }
  // The text variants leave their buffers as they were.
  {
    char b1[8] = "a", b2[8] = "b", b3[8] = "c";
    std::vector<ExportArgument> a = {Buffer(b1), Buffer(b2), Buffer(b3)};
    const ExportEntry* e = FindExport("ECF_RetornoImpressoraStr");
    ASSERT_NE(e, nullptr);
    WriteExportOutputs(*e, ExportOutputTime::kBeforeGate, a.data(), 3);
    WriteExportOutputs(*e, ExportOutputTime::kOnRefusal, a.data(), 3);
    EXPECT_STREQ(b1, "a");
    EXPECT_STREQ(b2, "b");
    EXPECT_STREQ(b3, "c");
  }
  // Emptied before the gate, or only on refusal.
  struct Case {
    const char* name;
    bool before;
    bool refusal;
  };
  const Case cases[] = {
      {"ECF_NumeroCupom", true, false},
      {"ECF_TotaisVenda", false, true},
      {"ECF_MsgLog", false, true},
      {"_ECF_StatusEstendidoMFDStr@4", true, false},
      {"_ECF_FlagsFiscais3MFDStr@4", false, true},
      {"ECF_VersaoDll", false, false},
  };
  for (const Case& c : cases) {
    const ExportEntry* e = FindExport(c.name);
    ASSERT_NE(e, nullptr) << c.name;
    char b[8] = "keep";
    std::vector<ExportArgument> a = {Buffer(b), Value(100)};
    // The count of 2 is more than some rows declare: ECF_NumeroCupom has 4 argument bytes, hence
    // one argument, and must still behave as listed.
    WriteExportOutputs(*e, ExportOutputTime::kBeforeGate, a.data(), 2);
    EXPECT_EQ(b[0] == '\0', c.before) << c.name;
    // The text is restored between the two calls; otherwise a buffer emptied before the gate would
    // also look emptied on refusal.
    std::strcpy(b, "keep");
    WriteExportOutputs(*e, ExportOutputTime::kOnRefusal, a.data(), 2);
    EXPECT_EQ(b[0] == '\0', c.refusal) << c.name;
  }
  // Special values: "1" for the EPROM query; '0' in the one-character field without a NUL.
  {
    char b[4] = "xyz";
    std::vector<ExportArgument> a = {Buffer(b)};
    WriteExportOutputs(*FindExport("ECF_VerificaEpromConectada"), ExportOutputTime::kBeforeGate,
                       a.data(), 1);
    EXPECT_STREQ(b, "1");
  }
  {
    char b1[4] = "aa", b2[4] = "bb", b3[4] = "cc", b4[4] = "dd";
    std::vector<ExportArgument> a = {Buffer(b1), Buffer(b2), Buffer(b3), Buffer(b4)};
    WriteExportOutputs(*FindExport("ECF_UltimoDocumento"), ExportOutputTime::kBeforeGate, a.data(), 4);
    EXPECT_EQ(b1[0], '\0');
    EXPECT_EQ(b2[0], '\0');
    // The comparison covers three bytes with an explicit length: the first 'c' has become '0', the
    // second is untouched, and the NUL is the one that was there before.
    EXPECT_EQ(std::string(b3, 3), std::string("0c\0", 3));
    EXPECT_EQ(b4[0], '\0');
  }
  // Null pointers are skipped; the integer output is set to 0 before the gate.
  {
    std::vector<ExportArgument> a = {Integer(nullptr)};
    WriteExportOutputs(*FindExport("ECF_FlagsFiscais"), ExportOutputTime::kBeforeGate, a.data(), 1);
    int32_t flags = 7;
    a[0] = Integer(&flags);
    WriteExportOutputs(*FindExport("ECF_FlagsFiscais"), ExportOutputTime::kBeforeGate, a.data(), 1);
    EXPECT_EQ(flags, 0);
  }
}


// A call refused because another thread holds the lock builds its lines in its own buffer: the
// shared LogLine, where the holder may be formatting its own call line, is left as it was.
TEST(ExportTable, ARefusedCallLeavesTheHoldersLogLineAlone) {
  // Log and frame state are shared by the whole process, so they are reset before the semaphore is
  // created, and the frame is reset again at the end for the tests that follow.
  ResetApiLogForTests();
  ResetApiFrameForTests();
  CreateApiSemaphore();
  platform::SetTimeScale(50);
  // Both start at zero. The holder releases held once it owns the lock, and the main thread
  // releases done when the holder may let go.
  platform::Semaphore held(0, 1);
  platform::Semaphore done(0, 1);
  std::thread holder([&] {
    EXPECT_EQ(1, AcquireApiSemaphore());
    held.Release();
    done.Wait(platform::kWaitForever);
    ReleaseApiSemaphore();
  });
  // Without this wait the main thread could reach the gate first, take the lock itself and run the
  // operation.
  held.Wait(platform::kWaitForever);
  const char sentinel[] = "função:  ECF_LinhaDoDono(\"metade\"";
  // The holder is parked on done by now, so nothing else writes LogLine while the text is planted.
  // The size includes the NUL that the string comparison needs.
  std::memcpy(LogLine, sentinel, sizeof sentinel);
  int32_t flags = 7;
  // The operation would return 1 if it ran, so a result of 0 shows that the gate refused the call.
  EXPECT_EQ(0, RunExport(*FindExport("ECF_FlagsFiscais"), {Integer(&flags)}, [] { return 1; }));
  EXPECT_STREQ(sentinel, LogLine);
  const std::string trail(LogTrail);
  EXPECT_EQ(0u, trail.find("[[[ Chamada do aplicativo abaixo nao executada - retorno 0: biblioteca ocupada ]]]\r\n"))
      << trail;
  // "retorno: 0\r\n" is 12 characters long, so finding it at size - 12 means that it closes the
  // trail.
  EXPECT_EQ(trail.size() - 12, trail.rfind("retorno: 0\r\n")) << trail;
  // Must come before the join, as the holder waits on done without a time limit. The checks since
  // the thread started are EXPECTs: leaving the test early would destroy a joinable thread and end
  // the program.
  done.Release();
  holder.join();
  platform::SetTimeScale(1);
  ResetApiFrameForTests();
}

// An export whose operation fails unexpectedly after the gate leaves the call: the next caller
// takes the lock at once instead of finding it held for good.
TEST(ExportTable, AFailedExportLeavesTheLockFree) {
  ResetApiLogForTests();
  ResetApiFrameForTests();
  CreateApiSemaphore();
  // The test takes the lock directly, which puts it where an export stands after passing the gate;
  // LeaveFailedExport must then give the lock back and return 0.
  ASSERT_EQ(1, AcquireApiSemaphore());
  EXPECT_EQ(0, LeaveFailedExport());
  EXPECT_NE(std::string::npos, std::string(LogTrail).find("retorno: 0")) << LogTrail;
  int32_t taken = 0;
  const auto start = std::chrono::steady_clock::now();
  // The lock is requested from a second thread, in the place of the next caller, and is released
  // just when it was really taken.
  std::thread next([&] {
    taken = AcquireApiSemaphore();
    if (taken == 1) ReleaseApiSemaphore();
  });
  // The join also makes the value written by the thread visible here, so taken may be read without
  // a lock.
  next.join();
  EXPECT_EQ(1, taken);
  // Getting the lock in the end is not enough: the bound tells a lock that was already free from
  // one obtained after a long wait.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(900));
  ResetApiFrameForTests();
}

}  // namespace
