# The automation server of the Windows build: its sources and method bodies in the DLL, its type
# library (made by cmake/com_methods.cmake) as the DLL's TYPELIB resource, and the registration file
# VELTECF-COM.reg beside the DLL with the identifiers of src/com/com_identifiers.h.
#
# Sets VELTECF_COM_REG_FILE and VELTECF_COM_PROGID.

set(VELTECF_COM_PROGID "VELTECF.ECF")
set(VELTECF_COM_REG_FILE ${CMAKE_BINARY_DIR}/VELTECF-COM.reg)

# The identifiers as the header writes them: the one place they are kept.
set(identifiers ${CMAKE_SOURCE_DIR}/src/com/com_identifiers.h)
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${identifiers})
file(STRINGS ${identifiers} defines REGEX "^#define VELTECF_COM_")
foreach(define IN LISTS defines)
  if(define MATCHES "^#define (VELTECF_COM_[A-Z]+)_TEXT \"([0-9a-f-]+)\"")
    set(${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  elseif(define MATCHES "^#define VELTECF_COM_TYPELIB_(MAJOR|MINOR) ([0-9]+)")
    set(typelib_${CMAKE_MATCH_1} ${CMAKE_MATCH_2})
  endif()
endforeach()
foreach(name VELTECF_COM_CLSID VELTECF_COM_IID VELTECF_COM_LIBID typelib_MAJOR typelib_MINOR)
  if(NOT DEFINED ${name})
    message(FATAL_ERROR "src/com/com_identifiers.h: ${name} not found")
  endif()
endforeach()
set(VELTECF_COM_TYPELIB_VERSION "${typelib_MAJOR}.${typelib_MINOR}")
configure_file(${CMAKE_SOURCE_DIR}/src/com/veltecf_com.reg.in ${VELTECF_COM_REG_FILE} @ONLY)

# The object, its factory, the entry points and the conversions (src/com/) with the generated
# method bodies: they call the exports, so they are the DLL's own code, not the core's.
file(GLOB VELTECF_COM_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/src/com/*.cpp)
target_sources(veltecf PRIVATE ${VELTECF_COM_SOURCES} ${VELTECF_COM_METHOD_SOURCES})
add_dependencies(veltecf veltecf_com_interface)

# The type library as the DLL's resource TYPELIB 1 (the registration's win32 path is the DLL).
set(VELTECF_COM_TYPELIB_RC ${VELTECF_COM_DIR}/com_type_library.rc)
configure_file(${CMAKE_SOURCE_DIR}/src/com/com_type_library.rc.in ${VELTECF_COM_TYPELIB_RC} @ONLY)
set_source_files_properties(${VELTECF_COM_TYPELIB_RC} PROPERTIES OBJECT_DEPENDS ${VELTECF_COM_TYPELIB})
target_sources(veltecf PRIVATE ${VELTECF_COM_TYPELIB_RC})
