// Current-directory service on POSIX: getcwd and chdir on host paths.
#include "platform/current_directory.h"

#include <limits.h>
#include <unistd.h>

namespace platform {

std::string ProcessDirectory() {
  char buffer[PATH_MAX];
  return getcwd(buffer, sizeof buffer) != nullptr ? std::string(buffer) : std::string();
}

bool SetProcessDirectory(const char* directory) {
  return directory != nullptr && *directory != '\0' && chdir(directory) == 0;
}

}  // namespace platform
