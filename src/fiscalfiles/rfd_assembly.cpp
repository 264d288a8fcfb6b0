// The assembly of a day's RFD file.
#include "fiscalfiles/rfd_assembly.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "fiscalfiles/ead_signature.h"
#include "fiscalfiles/rfd_names.h"
#include "fiscalfiles/rfd_paths.h"
#include "fiscalfiles/rfd_records.h"
#include "fiscalfiles/rfd_registration.h"
#include "fiscalfiles/rfd_state.h"
#include "platform/files.h"
#include "support/file_wrappers.h"
#include "support/message_box.h"

namespace {

// Builds the day's file under a working path and gives it its final name by a move at the very
// end. AssembleRfd chooses the record source: work file 1 alone, or work file 2 holding the
// earlier final file followed by work file 1. It then filters that source by record type, closes
// and signs the result and moves it. The copy routines share CopyBytes, which answers with codes,
// while its callers turn a failure into a message box and a result of 0.
constexpr uint32_t kPiece = 1024;

struct SignatureText {
  int code;
  const char* text;
};

const SignatureText kSignatureTexts[] = {
    {1, "VALIDACAO: ERRO ACESSO ARQUIVO"},  {2, "VALIDACAO: ERRO ARQUIVO NAO ASSINADO"},
    {3, "VALIDACAO: ASSINATURA INVALIDA"},  {4, "VALIDACAO: CHAVE INVALIDA"},
    {5, "VALIDACAO: FALHA GERACAO CHAVES"}, {6, "VALIDACAO: CHAVE NAO ENCONTRADA"},
};

void ErrorBox(const char* text) {
  ShowMessageBox(0, text, "ERRO", platform::kMbIconStop);
}

// Copies the source's bytes to the end of the open target: 0 done, 1 read failure, 2 write failure.
int CopyBytes(int32_t from, int32_t to) {
  uint8_t piece[kPiece];
  for (;;) {
    const int32_t got = FileRead(from, piece, sizeof piece);
    if (got < 0) return 1;
    if (got == 0) return 0;
    // A short write counts as a failure too: 1000 bytes written out of 1024 ends the copy with 2.
    if (FileWriteBytes(to, piece, static_cast<uint32_t>(got)) != got) return 2;
  }
}

// The general text stands for a code without an entry in the table; code 3, for example, replaces
// it with the invalid-signature text.
void ReportSignature(int code, const char* programPath) {
  const char* text = "VALIDACAO: F A L H O U !!!";
  for (const SignatureText& t : kSignatureTexts) {
    if (t.code == code) text = t.text;
  }
  char message[1024];
  std::snprintf(message, sizeof message, "%s\r\nDiretório: %s", text, programPath);
  ErrorBox(message);
}

}  // namespace

int32_t CopyRfdWorkFile(const char* from, const char* to) {
  const int32_t in = FileOpenRead(from);
  if (in < 0) {
    ErrorBox("ERRO NA ABERTURA DO ARQUIVO ORIGEM");
    return 0;
  }
  const int32_t out = FileCreate(to);
  if (out < 0) {
    // No later step would close the source once the target could not be created.
    FileClose(in);
    ErrorBox("ERRO NA CRIACAO DO ARQUIVO DESTINO");
    return 0;
  }
  // Failures are collected here instead of returned at once, so that both handles get closed. A
  // failed close also makes the copy count as failed.
  int32_t result = 1;
  if (CopyBytes(in, out) != 0) {
    ErrorBox("ERRO AO COPIAR ARQUIVO DE TRABALHO");
    result = 0;
  }
  if (FileClose(in) != 0) {
    ErrorBox("ERRO AO FECHAR ARQ ORIGEM");
    result = 0;
  }
  if (FileClose(out) != 0) {
    ErrorBox("ERRO AO FECHAR ARQ DESTINO");
    result = 0;
  }
  return result;
}

int32_t AppendRfdWorkFile(const char* workFile1, const char* workFile2) {
  // The target is opened first, so a source that then cannot be opened has to release it before
  // the return.
  const int32_t out = FileOpenAppend(workFile2);
  if (out < 0) {
    ErrorBox("ERRO NO ABERTURA DO ARQUIVO DE TRABALHO 2");
    return 0;
  }
  const int32_t in = FileOpenRead(workFile1);
  if (in < 0) {
    FileClose(out);
    ErrorBox("ERRO NA ABERTURA DO ARQUIVO TRABALHO 1");
    return 0;
  }
  int32_t result = 1;
  if (CopyBytes(in, out) != 0) {
    ErrorBox("ERRO AO ACRESCENTAR REGISTROS NO ARQ TRABALHO 2");
    result = 0;
  }
  if (FileClose(out) != 0) {
    ErrorBox("ERRO AO FECHAR ARQ TRABALHO 2");
    result = 0;
  }
  if (FileClose(in) != 0) {
    ErrorBox("ERRO AO FECHAR ARQ TRABALHO 1");
    result = 0;
  }
  return result;
}

// Rebuilds lines across the 1024-byte pieces: pending carries an unfinished line from one read to
// the next.
bool CopyRecordsOfType(int32_t file, const char* source, const char* type) {
  const int32_t in = FileOpenRead(source);
  if (in < 0) return false;
  const size_t typeLength = std::strlen(type);
  std::string pending;
  bool ok = true;
  uint8_t piece[kPiece];
  const auto flushLine = [&](const std::string& line) {
    // A line shorter than the type compares unequal and is skipped. A failed write sets ok to
    // false, but the remaining lines are still tried.
    if (line.compare(0, typeLength, type) == 0 && !WriteRfdRecord(file, line)) ok = false;
  };
  for (;;) {
    const int32_t got = FileRead(in, piece, sizeof piece);
    if (got <= 0) break;
    for (int32_t i = 0; i < got; ++i) {
      pending += static_cast<char>(piece[i]);
      if (piece[i] == '\n') {
        flushLine(pending);
        pending.clear();
      }
    }
  }
  // The last line may lack its line feed and is filtered like the others.
  if (!pending.empty()) flushLine(pending);
  FileClose(in);
  return ok;
}

int32_t AssembleRfd(int32_t mode) {
  const RfdPathSet& paths = RfdPaths();
  MakeRfdDirectory(paths.directory);
  char finalName[kRfdPathSize + 64];
  if (BuildSefazName(finalName, sizeof finalName, TheRfdState().fiscalDate) != 1) return 0;

  const char* source = paths.workFile1;
  // Opening serves as the test for existence; the handle is closed before the file is copied or
  // deleted by name.
  const int32_t existing = FileOpenRead(finalName);
  if (existing >= 0) {
    if (FileClose(existing) != 0) {
      ErrorBox("ERRO NO FECHAMENTO DO ARQUIVO FINAL");
      return 0;
    }
    if (mode == 1) {
      if (CopyRfdWorkFile(finalName, paths.workFile2) == 1)
        AppendRfdWorkFile(paths.workFile1, paths.workFile2);
      // Work file 2 now also holds the earlier file's fixed records. They are not doubled, since
      // the copy below takes E14, E15, E16 and E21 lines and nothing else.
      source = paths.workFile2;
    } else {
      platform::FileDelete(finalName);
    }
  }

  const int32_t file = FileCreate(paths.fileBeingBuilt);
  if (file < 0) {
    ErrorBox("ERRO NA CRIACAO DO ARQUIVO FINAL");
    return 0;
  }
  WriteRfdRecord(file, FormatRecordE00());
  WriteRfdRecord(file, FormatRecordE01());
  WriteRfdRecord(file, FormatRecordE02());
  WriteRfdRecord(file, FormatRecordE12());
  WriteRfdRecord(file, FormatRecordE13());
  // One pass over the source per type groups the output by type, whatever their mixture in the
  // source, and keeps the source's order within a type.
  for (const char* type : {"E14", "E15", "E16", "E21"}) CopyRecordsOfType(file, source, type);
  platform::FileDelete(paths.workFile2);
  // Closed before SignEad gets the path, so the signing starts after the last record is written.
  FileClose(file);

  char programPath[kRfdPathSize + 64] = "";
  const int signature = SignEad(paths.fileBeingBuilt, programPath, sizeof programPath);
  if (signature != kEadOk) ReportSignature(signature, programPath);
  // Merging replaces the earlier final file with the one just built.
  if (!platform::FileMoveTo(paths.fileBeingBuilt, finalName, true)) {
    ErrorBox("ERRO AO VALIDAR ARQ FINAL");
    return 0;
  }
  return 1;
}
