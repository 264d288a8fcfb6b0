// The reset of the dot-matrix state kept between replies.
#include "protocol/matrix_link_state.h"

#include "protocol/matrix_capture.h"

bool ResetMatrixLinkState() {
  ResetCaptureState();
  return false;
}
