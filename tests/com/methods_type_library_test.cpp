// The type library against the method table: every slot of IComObject's vtable (IUnknown's and
// IDispatch's seven, each method of src/com/com_methods.tab at its slot, LastReturn after them)
// holds the method of that slot, its parameters of the automation types and its outputs declared
// [in, out]; methods of each form have their parameters in order. The file is loaded as it
// stands, without registration.
#include <gtest/gtest.h>
#include <ole2.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "com_interface.h"

namespace {

// The count is the base's 7 slots, the table's 588 methods and one last slot for LastReturn: 7 +
// 588 + 1 = 596, so valid slots run from 0 to 595.
constexpr int kSlots = 596;

struct MethodRow {
  int slot = 0;
  std::string name;
};

// A table that cannot be opened gives no rows rather than an error here; the test's check of the
// row count then stops it.
std::vector<MethodRow> ReadMethodTable() {
  std::vector<MethodRow> rows;
  std::ifstream in(VELTECF_COM_TABLE_FILE);
  std::string line;
  while (std::getline(in, line)) {
    // Only lines beginning with a digit are rows, so blank lines and remarks are passed over.
    if (line.empty() || line[0] < '0' || line[0] > '9') continue;
    std::istringstream fields(line);
    MethodRow row;
    // Only the first two fields are taken; the rest of the line is left unread.
    fields >> row.slot >> row.name;
    rows.push_back(row);
  }
  return rows;
}

std::wstring Wide(const char* text) {
  // A length of -1 makes the count include the terminating null: "abc" gives 4, and the last
  // resize cuts it back to 3.
  std::wstring wide(MultiByteToWideChar(CP_ACP, 0, text, -1, nullptr, 0), L'\0');
  MultiByteToWideChar(CP_ACP, 0, text, -1, wide.data(), static_cast<int>(wide.size()));
  wide.resize(wide.size() - 1);
  return wide;
}

std::string Narrow(BSTR text) {
  std::string narrow;
  // A null BSTR gives an empty string. Each character is simply cut to a char, which suits ASCII
  // identifiers.
  for (UINT i = 0; text != nullptr && i < SysStringLen(text); ++i) narrow += static_cast<char>(text[i]);
  return narrow;
}

struct FoundSlot {
  std::string name;
  // Counted rather than flagged, so that an empty slot (0) and two functions at one offset (2)
  // both differ from the expected 1.
  int count = 0;
  bool outputsInOut = true;
  std::string types;  // each parameter's type, as TypeName writes it
};

// The automation types a method's parameter may have: a text, an integer, a VARIANT or a text
// given back, and the property's integer.
std::string TypeName(const TYPEDESC& type) {
  switch (type.vt) {
    case VT_BSTR:
      return "BSTR";
    case VT_I4:
      return "LONG";
    case VT_VARIANT:
      return "VARIANT";
    case VT_PTR:
      // A pointer is named after what it points to, so VT_PTR to VT_VARIANT becomes "VARIANT*".
      return TypeName(*type.lptdesc) + "*";
    default:
      // A type outside the list keeps its number, which matches no allowed pattern and shows up in
      // the failure text.
      return "vt" + std::to_string(type.vt);
  }
}

// The functions of one interface's type information into their slots, then its base's.
void CollectSlots(ITypeInfo* info, std::vector<FoundSlot>& slots) {
  // The loop takes over the caller's reference to info and releases it at the end of each round.
  // It ends at the interface without a base, where the next pointer stays null.
  while (info != nullptr) {
    TYPEATTR* attributes = nullptr;
    ASSERT_EQ(S_OK, info->GetTypeAttr(&attributes));
    for (UINT f = 0; f < attributes->cFuncs; ++f) {
      FUNCDESC* function = nullptr;
      ASSERT_EQ(S_OK, info->GetFuncDesc(f, &function));
      BSTR name = nullptr;
      info->GetDocumentation(function->memid, &name, nullptr, nullptr, nullptr);
      EXPECT_EQ(0, function->oVft % 4) << Narrow(name);
      // oVft is a byte offset and an entry takes 4 bytes, so offset 28 is slot 7, the first after
      // IDispatch.
      const int slot = function->oVft / 4;
      if (slot >= 0 && slot < kSlots) {
        slots[slot].name = Narrow(name);
        ++slots[slot].count;
        for (SHORT p = 0; p < function->cParams; ++p) {
          const ELEMDESC& parameter = function->lprgelemdescParam[p];
          const USHORT flags = parameter.paramdesc.wParamFlags;
          // An output fails when it is neither also an input nor the return value; the second
          // exemption lets a property getter's [out, retval] through.
          if ((flags & PARAMFLAG_FOUT) != 0 && (flags & (PARAMFLAG_FIN | PARAMFLAG_FRETVAL)) == 0)
            slots[slot].outputsInOut = false;
          // Each type ends with a space, the last one too; the patterns and signatures below count
          // on it.
          slots[slot].types += TypeName(parameter.tdesc) + " ";
        }
      } else {
        ADD_FAILURE() << Narrow(name) << " at offset " << function->oVft;
      }
      SysFreeString(name);
      info->ReleaseFuncDesc(function);
    }
    ITypeInfo* base = nullptr;
    // An interface has at most one base, at index 0. GetRefTypeInfo gives a reference of its own,
    // so the base outlives the release of the derived information.
    if (attributes->cImplTypes > 0) {
      HREFTYPE reference = 0;
      if (info->GetRefTypeOfImplType(0, &reference) == S_OK) info->GetRefTypeInfo(reference, &base);
    }
    // The attributes belong to this type information and go back to it before it is released;
    // cImplTypes has been read by then.
    info->ReleaseTypeAttr(attributes);
    info->Release();
    info = base;
  }
}

TEST(ComTypeLibrary, EverySlotHoldsTheMethodOfTheTable) {
  const std::vector<MethodRow> rows = ReadMethodTable();
  ASSERT_EQ(588u, rows.size());
  std::vector<std::string> expected(kSlots);
  const char* const base[] = {"QueryInterface", "AddRef",        "Release", "GetTypeInfoCount",
                              "GetTypeInfo",    "GetIDsOfNames", "Invoke"};
  for (int slot = 0; slot < 7; ++slot) expected[slot] = base[slot];
  for (const MethodRow& row : rows) {
    // The last slot is kept out of the range because LastReturn is put there afterwards. The
    // assertion also guards the index used below.
    ASSERT_TRUE(row.slot >= 7 && row.slot < kSlots - 1) << row.name << " " << row.slot;
    // With 588 rows, 588 slots open to them and none taken twice, no slot can be left without a
    // name.
    EXPECT_TRUE(expected[row.slot].empty()) << "slot " << row.slot << " twice";
    expected[row.slot] = row.name;
  }
  expected[kSlots - 1] = "LastReturn";

  ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr)));
  ITypeLib* library = nullptr;
  // REGKIND_NONE loads the file without writing to the registry.
  ASSERT_EQ(S_OK, LoadTypeLibEx(Wide(VELTECF_COM_TYPELIB_FILE).c_str(), REGKIND_NONE, &library));
  ITypeInfo* dispatch = nullptr;
  ASSERT_EQ(S_OK, library->GetTypeInfoOfGuid(__uuidof(IComObject), &dispatch));
  // A dual interface: the vtable's description is the interface behind the dispatch one.
  HREFTYPE reference = 0;
  ITypeInfo* vtable = nullptr;
  // For a dual interface, index -1 is the documented way to reach its TKIND_INTERFACE description.
  ASSERT_EQ(S_OK, dispatch->GetRefTypeOfImplType(static_cast<UINT>(-1), &reference));
  ASSERT_EQ(S_OK, dispatch->GetRefTypeInfo(reference, &vtable));
  dispatch->Release();
  TYPEATTR* attributes = nullptr;
  ASSERT_EQ(S_OK, vtable->GetTypeAttr(&attributes));
  EXPECT_EQ(TKIND_INTERFACE, attributes->typekind);
  // The vtable's size includes the inherited entries: 4 * 596 = 2384 bytes.
  EXPECT_EQ(4 * kSlots, attributes->cbSizeVft);
  // cFuncs counts just the interface's own functions, 589 here; the seven inherited ones are found
  // by walking the bases.
  EXPECT_EQ(kSlots - 7, attributes->cFuncs);
  vtable->ReleaseTypeAttr(attributes);

  std::vector<FoundSlot> found(kSlots);
  // CollectSlots releases vtable, so it must not be used or released after this call.
  CollectSlots(vtable, found);
  for (int slot = 0; slot < kSlots; ++slot) {
    EXPECT_EQ(expected[slot], found[slot].name) << "slot " << slot << " (oVft " << 4 * slot << ")";
    EXPECT_EQ(1, found[slot].count) << "slot " << slot;
    // The first seven slots are checked by name and count alone, since IUnknown's and IDispatch's
    // parameters are not limited to the automation types.
    if (slot >= 7) {
      EXPECT_TRUE(found[slot].outputsInOut) << found[slot].name << ": an output not [in, out]";
      // The whole text must match. The repeated group also accepts an empty text, a method without
      // parameters, while LastReturn must have exactly one LONG*.
      const char* types = slot < kSlots - 1 ? "((BSTR|LONG|VARIANT\\*|BSTR\\*) )*" : "LONG\\* ";
      EXPECT_TRUE(std::regex_match(found[slot].types, std::regex(types)))
          << found[slot].name << ": " << found[slot].types;
    }
  }

  // The parameters of methods of each form and of the exceptions, in their order.
  struct Signature {
    const char* method;
    const char* types;
  };
  const Signature signatures[] = {
      {"AbreCupom", "BSTR "},
      {"ProgramaAliquota", "BSTR LONG "},
      {"NomeiaDepartamento", "LONG BSTR "},
      {"VendeItem", "BSTR BSTR BSTR BSTR BSTR LONG BSTR BSTR BSTR "},
      {"TerminaFechamentoCupomCodigoBarrasMFD", "BSTR BSTR BSTR LONG LONG LONG LONG LONG LONG LONG "},
      {"NumeroCupom", "VARIANT* "},
      {"NumeroCupomBstr", "BSTR* "},
      {"DataHoraImpressora", "VARIANT* VARIANT* "},
      {"DataHoraImpressoraBstr", "BSTR* "},
      {"UltimoDocumento", "VARIANT* VARIANT* VARIANT* VARIANT* "},
      {"ValorFormaPagamento", "BSTR VARIANT* "},
      {"ValorFormaPagamentoBstr", "BSTR BSTR* "},
      {"VerificaEstadoImpressora", "VARIANT* VARIANT* VARIANT* "},
      {"RetornoImpressoraMFD", "VARIANT* VARIANT* VARIANT* VARIANT* "},
      {"MsgLog", "VARIANT* LONG "},
      {"MsgLogBstr", "BSTR* "},
      {"Verifica20DescricaoFormasPagamento", "VARIANT* "},
      {"Retorna20TotalPagamentosBstr", "BSTR* "},
      {"AbreConferenciaMesa", "LONG "},
      {"InfoBalanca", "LONG LONG LONG LONG LONG "},
      {"CancelamentoCNFV", "LONG "},
      {"GeraRegistrosSPEDMFD", "BSTR BSTR BSTR BSTR BSTR BSTR BSTR BSTR BSTR BSTR BSTR LONG "},
      {"CancelaCupom", ""},
  };
  for (const Signature& signature : signatures) {
    // Without this flag a method missing from the library would pass, as no slot would be
    // compared.
    bool seen = false;
    for (const FoundSlot& slot : found) {
      if (slot.name != signature.method) continue;
      seen = true;
      EXPECT_EQ(signature.types, slot.types) << signature.method;
    }
    EXPECT_TRUE(seen) << signature.method;
  }
  // The library is released while COM is still initialized.
  library->Release();
  CoUninitialize();
}

}  // namespace
