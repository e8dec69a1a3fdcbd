# The distribution's hardening, as a Debian package build takes it from dpkg-buildflags:
# fortified string and memory functions, the stack protector, format checks, read-only
# relocations bound at start (relro, now). The build type keeps its own optimisation and
# debug information, and source paths are written relative to the source folder, so the
# program's bytes do not depend on where it was built. The sanitizer and fuzz builds bring
# their own checks, with which fortify does not mix.
option(VORNAK_HARDENING "Build with the distribution's hardening flags (dpkg-buildflags)" ON)
# Whether they were applied, for the package's check.
set(VORNAK_HARDENED OFF)
if(NOT VORNAK_HARDENING OR VORNAK_SANITIZE OR VORNAK_FUZZ OR WIN32)
  return()
endif()
find_program(VORNAK_DPKG_BUILDFLAGS dpkg-buildflags)
if(NOT VORNAK_DPKG_BUILDFLAGS)
  message(STATUS "dpkg-buildflags not found (package dpkg-dev): building without the distribution's hardening")
  return()
endif()
set(ENV{DEB_BUILD_MAINT_OPTIONS} "hardening=+all")
foreach(kind CPPFLAGS CXXFLAGS LDFLAGS)
  execute_process(COMMAND ${VORNAK_DPKG_BUILDFLAGS} --get ${kind} OUTPUT_VARIABLE flags
                  OUTPUT_STRIP_TRAILING_WHITESPACE COMMAND_ERROR_IS_FATAL ANY)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  list(FILTER flags EXCLUDE REGEX "^(-O.*|-g.*|-ffile-prefix-map=.*)$")
  if(CMAKE_BUILD_TYPE STREQUAL "Debug")
    list(FILTER flags EXCLUDE REGEX "^-D_FORTIFY_SOURCE")  # it needs optimisation
  endif()
  set(VORNAK_HARDENING_${kind} ${flags})
endforeach()
add_compile_options(${VORNAK_HARDENING_CPPFLAGS} ${VORNAK_HARDENING_CXXFLAGS}
                    -ffile-prefix-map=${PROJECT_SOURCE_DIR}/=)
add_link_options(${VORNAK_HARDENING_LDFLAGS})
set(VORNAK_HARDENED ON)
list(JOIN VORNAK_HARDENING_CPPFLAGS " " shown_cpp)
list(JOIN VORNAK_HARDENING_CXXFLAGS " " shown_cxx)
list(JOIN VORNAK_HARDENING_LDFLAGS " " shown_ld)
message(STATUS "Hardening (dpkg-buildflags): ${shown_cpp} ${shown_cxx}; linking ${shown_ld}")
