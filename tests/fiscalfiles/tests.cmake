# The EAD tests read the committed fixtures of data/ (through drive Z: under Wine). Natively a
# script also checks signatures with openssl and md5sum, driving rsa-key and a signing helper.
if(WIN32)
  target_compile_definitions(fiscalfiles_tests PRIVATE
    "VELTECF_EAD_DATA=\"Z:${CMAKE_CURRENT_SOURCE_DIR}/fiscalfiles/data/\"")
else()
  target_compile_definitions(fiscalfiles_tests PRIVATE
    "VELTECF_EAD_DATA=\"${CMAKE_CURRENT_SOURCE_DIR}/fiscalfiles/data/\"")
  add_executable(ead_sign_helper ${CMAKE_CURRENT_SOURCE_DIR}/fiscalfiles/ead_sign_helper.cpp)
  target_link_libraries(ead_sign_helper PRIVATE veltecf_core)
  veltecf_flags(ead_sign_helper)
  add_test(NAME fiscalfiles_ead_openssl
    COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/fiscalfiles/ead_openssl_test.sh
            $<TARGET_FILE:rsa-key> $<TARGET_FILE:ead_sign_helper>
            ${CMAKE_CURRENT_SOURCE_DIR}/fiscalfiles/data/)
  set_tests_properties(fiscalfiles_ead_openssl PROPERTIES TIMEOUT 120)
endif()
# The registration form again in the prefix whose graphics driver creates windows (scripts/test
# makes it): there dialog 105 is shown and answered by the test's operator thread.
if(WIN32)
  add_test(NAME fiscalfiles_registration_window_tests
    COMMAND sh -c [=[
if [ -z "${VELTECF_WINDOWS_WINEPREFIX:-}" ]; then echo "skipped: VELTECF_WINDOWS_WINEPREFIX is unset (scripts/test makes it)"; exit 77; fi
WINEPREFIX=$VELTECF_WINDOWS_WINEPREFIX exec "$@"
]=] fiscalfiles-registration-window-tests ${CMAKE_CROSSCOMPILING_EMULATOR} $<TARGET_FILE:${exe}> --gtest_brief=1
      --gtest_filter=RegistrationTest.FirstUseShowsTheFormUnderWindows)
  set_tests_properties(fiscalfiles_registration_window_tests PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 300)
endif()
