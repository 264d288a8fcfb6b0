// Version service on POSIX: shared objects carry no version block, so this library answers with
// the values its Windows build puts in its own.
#include "platform/version_info.h"

#include "platform/module.h"
#include "platform/product_version.h"

namespace platform {

bool ReadProductVersion(const std::string& path, std::string* productName, std::string* productVersion) {
  productName->clear();
  productVersion->clear();
  if (!path.empty() && path != LibraryPath()) return false;
  *productName = VELTECF_PRODUCT_NAME;
  *productVersion = VELTECF_PRODUCT_VERSION;
  return true;
}

}  // namespace platform
