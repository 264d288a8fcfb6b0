# The window-service tests again in the prefix whose graphics driver creates windows (scripts/test
# makes it); in the ordinary prefix they skip for want of a display.
if(WIN32)
  add_test(NAME platform_window_tests
    COMMAND sh -c [=[
if [ -z "${VELTECF_WINDOWS_WINEPREFIX:-}" ]; then echo "skipped: VELTECF_WINDOWS_WINEPREFIX is unset (scripts/test makes it)"; exit 77; fi
WINEPREFIX=$VELTECF_WINDOWS_WINEPREFIX exec "$@"
]=] platform-window-tests ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1
      --gtest_filter=WindowsTest.*)
  set_tests_properties(platform_window_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
