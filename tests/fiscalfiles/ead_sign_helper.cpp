// ead_sign_helper: runs SignEad or VerifyEad on one file for the openssl script test and
// prints the result code.
//
//   ead_sign_helper sign|verify ROOT PROGRAM FILE
//
// ROOT is the host directory under which Windows paths are mapped; PROGRAM (the calling
// program's executable, whose directory holds RSA.BIN) and FILE are Windows paths under it.
#include <cstdio>
#include <cstring>

#include "fiscalfiles/ead_signature.h"
#include "platform/files.h"
#include "platform/module.h"

int main(int argc, char** argv) {
  if (argc != 5 || (std::strcmp(argv[1], "sign") != 0 && std::strcmp(argv[1], "verify") != 0)) {
    std::fprintf(stderr, "usage: ead_sign_helper sign|verify ROOT PROGRAM FILE\n");
    return 100;
  }
  platform::SetFileRoot(argv[2]);
  platform::SetProgramPathForTests(argv[3]);
  char programPath[260];
  int result = std::strcmp(argv[1], "sign") == 0 ? SignEad(argv[4], programPath, sizeof programPath)
                                                 : VerifyEad(argv[4]);
  std::printf("%d\n", result);
  return 0;
}
