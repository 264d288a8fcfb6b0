# The library-load tests need the built library and its path.
veltecf_library_file_definition(library_tests)
if(WIN32)
  # The DLL is a PE32 i386 image that imports system DLLs only (runtimes linked in).
  add_test(NAME library_dll_imports_system_only
    COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/library/check_dll_imports.sh $<TARGET_FILE:veltecf>)
endif()
# The sale through the exports: natively the emulated MFD printer runs inside library_tests (on
# a pseudo-terminal that COM7 of the library's file root names), and the same tests run against
# the ecf-emulator program; the Windows build runs them under Wine against the native program,
# with the report, query and unavailable-function exports, whose suites let the library go while its printer is connected.
if(NOT WIN32)
  if(TARGET veltecf_emulator)
    target_link_libraries(library_tests PRIVATE veltecf_emulator)
    target_compile_definitions(library_tests PRIVATE VELTECF_IN_PROCESS_EMULATOR=1)
  endif()
else()
  veltecf_add_wine_emulator_test(library_tests_with_native_emulator library_tests EMULATOR --port 7 SHARDS 2
    FILTER "SaleReceiptExports*:ReportExports*:QueryExports*:UnavailableExports*:DocumentExports*:SettingsExports*:StationExports*:SummaryExports*:MfdDocumentExports*:CompatExports*:CompatSaleExportsTest.TheCompatibility*:CompatSaleExportsTest.TheStation*:ChequeExportsTest.AChequeItsCopy*:ChequeExportsTest.ALayout*:TefExportsTest.ACardSaleWithItsVoucherFromAResponseFile:ChequeExportsTest.TheOtherChequeNames*:ChequeExportsTest.AJammedOrTimedOut*:TefExportsTest.AFormOfBlanks*:TefExportsTest.TheTefTexts*")
  # The dot-matrix sale, its summary answers and the walks through the station exports (with the
  # cheque's jam, the vouchers and a cheque layout): the native program as a dot-matrix printer on
  # COM7.
  veltecf_add_wine_emulator_test(library_tests_with_native_matrix_emulator library_tests
    EMULATOR --family matrix --port 7
    FILTER "MatrixSaleExports*:MatrixSummaryExports*:MatrixStationExportsTest.AWalkThroughTheDrawerAChequeAndATefVoucher:MatrixStationExportsTest.AWalkThroughTheAuthentication*:MatrixStationExportsTest.AChequeOnTheStationsScript*:MatrixStationExportsTest.ACardPayments*:MatrixStationExportsTest.TheWithdrawal*:MatrixChequeLayoutExports*")
  # The day's RFD file of a dot-matrix day, its registration typed in the form (dialog 105): in
  # the prefix that makes windows.
  veltecf_add_wine_emulator_test(library_tests_rfd_day_with_native_matrix_emulator library_tests WINDOWS
    EMULATOR --family matrix --port 7 FILTER "MatrixRfdDayTest.*")
endif()
# The export bodies themselves (not the library's attach) in the test program, so that a test
# calls each export in this process and reads what it writes.
set(VELTECF_TESTED_EXPORT_SOURCES ${VELTECF_EXPORT_SOURCES})
list(FILTER VELTECF_TESTED_EXPORT_SOURCES EXCLUDE REGEX "/src/exports/library_lifetime.cpp$")
target_sources(library_tests PRIVATE ${VELTECF_TESTED_EXPORT_SOURCES})
# The stand-in sibling library of tests/dvmfd/, copied beside the program by the fiscal-file suite.
add_dependencies(library_tests dvmfd_standin)
if(WIN32)
  set(standin_prefix "Z:")
else()
  set(standin_prefix "")
endif()
# The test key of the EAD fixtures (tests/fiscalfiles/data/), laid beside the program by the RFD day.
target_compile_definitions(library_tests PRIVATE
  "VELTECF_EAD_DATA=\"${standin_prefix}${CMAKE_CURRENT_SOURCE_DIR}/fiscalfiles/data/\"")
target_compile_definitions(library_tests PRIVATE
  "VELTECF_DVMFD_STANDIN_FILE=\"${standin_prefix}$<TARGET_FILE:dvmfd_standin>\""
  "VELTECF_DVMFD_STANDIN_NAME=\"$<TARGET_FILE_NAME:dvmfd_standin>\"")
