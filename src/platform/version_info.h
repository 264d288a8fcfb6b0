// Version service: the product name and version that a module's version block carries in its
// Portuguese (Brazil), Unicode string table "\StringFileInfo\041604b0\".
#pragma once
#include <string>

namespace platform {

// The values "ProductName" and "ProductVersion" of the file's version block (path empty: this
// library). False, with both texts empty, when the file has no version block; a value the block
// does not hold is left empty. On POSIX only this library has one (the values of
// product_version.h).
bool ReadProductVersion(const std::string& path, std::string* productName, std::string* productVersion);

}  // namespace platform
