// The dot-matrix state kept between replies outside the driver object: the capture and clock
// check's (the printer's fiscal date and clock texts, the pending capture text, the counters and
// flags).
#pragma once

// Clears it; returns false.
bool ResetMatrixLinkState();
