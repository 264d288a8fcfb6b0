// The emulated MFD printer's memories as images: the basic software (type 0), the detail-tape
// memory in two parts (types 2 and 3, of the two used sizes register S reports), the fiscal
// memory (type 6) and the FMFD area (type 8). Each image is generated from its type and size
// (every byte value occurs, runs included), so that a test compares a captured file with the
// image the printer holds. The printer answers each request for a block with one block.
//
// A request and a block share an 11-byte header, little-endian: the marker 0x1D 0x74, '0' + the
// memory type, the offset of the first byte (4), the data length (2) and the low 16 bits of the
// sum of the data bytes (2; 0 in a request); a block carries its data behind it. A request at
// the end of the image is answered with length 0, and length 0xFFFF ends the transfer.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace emulator {

// One request as it came: the memory type, offset and length asked for.
struct MfdMemoryRequest {
  int type = 0;
  uint32_t offset = 0;
  uint32_t length = 0;
};

// The memories and their faults; part of the printer's state.
struct MfdMemoryState {
  uint32_t sbSize = 100000;
  uint32_t mfSize = 70000;
  uint32_t fmfdSize = 16384;
  uint32_t mfdSecondPartSize = 0;  // the first part's is the used size of the detail-tape memory
  std::vector<MfdMemoryRequest> requests;
  // Faults: the transfer of a type ended (0xFFFF) at the first request at or past an offset
  // (-1 none); a transfer under way ended at its next request by the library's ACK CAN; the
  // next blocks sent with a wrong sum.
  int endType = -1;
  uint32_t endOffset = 0;
  bool transferUnderWay = false;
  bool cancelled = false;
  int badSums = 0;
};

// Memory types.
constexpr int kMfdMemorySb = 0, kMfdMemoryFirstPart = 2, kMfdMemorySecondPart = 3, kMfdMemoryMf = 6,
              kMfdMemoryFmfd = 8;

// The byte at offset of the image of a memory type.
uint8_t MfdMemoryByte(int type, uint32_t offset);
// The image of size bytes of a type; its 32-bit byte sum (the known checksum of a test).
std::vector<uint8_t> MfdMemoryImage(int type, uint32_t size);
uint32_t MfdMemorySum(int type, uint32_t size);

}  // namespace emulator
