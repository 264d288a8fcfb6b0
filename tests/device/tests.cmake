# The stand-in sibling library of the device tests (tests/device/fake_sibling/), built as the real
# one is named on each system (libdvmfd.so natively, DVMFD.DLL with stdcall entries undecorated on
# Windows), whole and without its optional entries, each in a folder of its own; the tests copy it
# into their program folder.
file(GLOB VELTECF_FAKE_SIBLING_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/device/fake_sibling/*.c)
foreach(variant full minimal)
  set(fake fake_sibling_${variant})
  add_library(${fake} SHARED ${VELTECF_FAKE_SIBLING_SOURCES})
  veltecf_flags(${fake})
  set_target_properties(${fake} PROPERTIES
    C_VISIBILITY_PRESET hidden
    LIBRARY_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_sibling_${variant}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR}/fake_sibling_${variant})
  if(variant STREQUAL minimal)
    target_compile_definitions(${fake} PRIVATE FAKE_SIBLING_MINIMAL=1)
  endif()
  if(WIN32)
    set_target_properties(${fake} PROPERTIES OUTPUT_NAME DVMFD PREFIX "" SUFFIX ".DLL")
    target_link_options(${fake} PRIVATE -Wl,--kill-at)
  else()
    set_target_properties(${fake} PROPERTIES OUTPUT_NAME dvmfd)
  endif()
  add_dependencies(${exe} ${fake})
endforeach()
if(WIN32)
  # Wine shows the host's root as drive Z:.
  set(fake_prefix "Z:")
else()
  set(fake_prefix "")
endif()
target_compile_definitions(${exe} PRIVATE
  "VELTECF_FAKE_SIBLING_FILE=\"${fake_prefix}$<TARGET_FILE:fake_sibling_full>\""
  "VELTECF_FAKE_SIBLING_MINIMAL_FILE=\"${fake_prefix}$<TARGET_FILE:fake_sibling_minimal>\""
  "VELTECF_FAKE_SIBLING_NAME=\"$<TARGET_FILE_NAME:fake_sibling_full>\"")

# The window tests again in the prefix whose graphics driver creates windows (scripts/test makes
# it); in the ordinary prefix they skip for want of a display.
if(WIN32)
  add_test(NAME device_window_tests
    COMMAND sh -c [=[
if [ -z "${VELTECF_WINDOWS_WINEPREFIX:-}" ]; then echo "skipped: VELTECF_WINDOWS_WINEPREFIX is unset (scripts/test makes it)"; exit 77; fi
WINEPREFIX=$VELTECF_WINDOWS_WINEPREFIX exec "$@"
]=] device-window-tests ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1
      --gtest_filter=ProgressWindowTest.*:UiDeviceTest.*)
  set_tests_properties(device_window_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
# The stand-in sibling library of tests/dvmfd/, copied beside the test's program by the tests.
add_dependencies(${exe} dvmfd_standin)
target_compile_definitions(${exe} PRIVATE
  "VELTECF_DVMFD_STANDIN_FILE=\"${fake_prefix}$<TARGET_FILE:dvmfd_standin>\""
  "VELTECF_DVMFD_STANDIN_NAME=\"$<TARGET_FILE_NAME:dvmfd_standin>\"")
