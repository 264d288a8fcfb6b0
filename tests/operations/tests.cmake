# The document capture again in the prefix whose graphics driver creates windows (scripts/test
# makes it): there its progress dialog is made and follows the reading.
if(WIN32)
  add_test(NAME operations_capture_window_tests
    COMMAND sh -c [=[
if [ -z "${VELTECF_WINDOWS_WINEPREFIX:-}" ]; then echo "skipped: VELTECF_WINDOWS_WINEPREFIX is unset (scripts/test makes it)"; exit 77; fi
WINEPREFIX=$VELTECF_WINDOWS_WINEPREFIX exec "$@"
]=] operations-capture-window-tests ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1
      --gtest_filter=DocumentCaptureTest.WithTheWindowsOn*)
  set_tests_properties(operations_capture_window_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
# The stand-in sibling library of tests/dvmfd/, copied beside the test's program by the tests.
add_dependencies(${exe} dvmfd_standin)
if(WIN32)
  set(standin_prefix "Z:")
else()
  set(standin_prefix "")
endif()
target_compile_definitions(${exe} PRIVATE
  "VELTECF_DVMFD_STANDIN_FILE=\"${standin_prefix}$<TARGET_FILE:dvmfd_standin>\""
  "VELTECF_DVMFD_STANDIN_NAME=\"$<TARGET_FILE_NAME:dvmfd_standin>\"")
