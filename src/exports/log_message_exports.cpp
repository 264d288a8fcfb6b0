// The two exports that hand out the library's texts under the API lock alone (no connect step,
// no RFD check): the log trail and the last outcome text.
#include <cstdint>

#include "frame/api_frame.h"
#include "operations/queries/model_codes.h"
#include "support/api_log.h"
#include "veltecf_call.h"

// 1 whenever the lock was taken, whatever the trail copy gave; no "retorno" line.
extern "C" int32_t VELTECF_CALL ECF_MsgLog(char* buffer, int32_t size) noexcept {
  if (AcquireApiSemaphore() == 0) {
    if (buffer != nullptr) buffer[0] = '\0';
    WriteLogLine("função NÃO executada: ECF_MsgLog(...)");
    return ReturnNotExecuted();
  }
  LastReturn = MsgLog(buffer, size);
  ReleaseApiSemaphore();
  return 1;
}

extern "C" int32_t VELTECF_CALL ECF_ObterMensagemStatus(char* buffer) noexcept {
  if (AcquireApiSemaphore() == 0) {
    if (buffer != nullptr) buffer[0] = '\0';
    WriteLogLine("função NÃO executada:  ECF_ObterMensagemStatus(0x00)");
    return ReturnNotExecuted();
  }
  const int32_t value = ObterMensagemStatus(buffer);
  LastReturn = value;
  return LeaveApiCall(value);
}
