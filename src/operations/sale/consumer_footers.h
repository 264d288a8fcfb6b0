// Consumer-programme footers and message layout: the caller's message turned into the printer's
// line format, and the state programmes' lines in front of a fiscal receipt's closing message
// (the close itself is the sale-document core's FinishReceiptWithFooter).
#pragma once
#include <cstddef>
#include <cstdint>

// The printer's attribute sequence: SYN and one attribute byte (0x40 normal plus bit values).
constexpr char kSyn = 0x16;
// The caller's attribute code: DLE (support's kDle) and one letter.
constexpr uint8_t kAttributeNormal = 0x40;
constexpr uint8_t kAttributeCondensed = 0x01;
constexpr uint8_t kAttributeBold = 0x08;

// The footer and the caller's message share one buffer of this size (text and NUL).
constexpr size_t kFooterBufferSize = 1800;

// The caller's text laid out for the printer into output (size bytes): lines within the
// printer's width, attribute sequences for the caller's codes. True when the whole text fitted;
// false when size is below 8 or the output filled up (the output is then cut and terminated).
bool FormatTextForPrinter(char* output, int32_t size, const char* text);

// The consumer-programme lines of the open fiscal receipt into footer (capacity bytes, always
// terminated); empty when no fiscal receipt is open or no programme is on. False when the lines
// did not fit (the footer is then empty).
bool BuildReceiptFooter(char* footer, size_t capacity);

// The receipt's ICMS or ISS due since the opening, "%013.13s," of its hundredths, in a shared
// static text valid until the next call.
const char* ComputeIcmsDue();
const char* ComputeIssDue();
