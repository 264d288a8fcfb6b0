# The emulated MFD printer's own tests run natively only (the emulator is a POSIX program).
if(NOT WIN32 AND TARGET veltecf_emulator)
  target_link_libraries(${exe} PRIVATE veltecf_emulator)
endif()
