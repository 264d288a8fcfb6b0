// The registry settings store emptied, as a fresh machine has it: tests that change the store
// through the exports leave nothing for the next program (under Wine every program of the prefix
// reads the same registry).
#pragma once

namespace testlib {

// Deletes every value the library keeps in its registry key.
void ClearStoredRegistrySettings();

}  // namespace testlib
