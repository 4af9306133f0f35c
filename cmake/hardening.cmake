# The hardening distributions give the tools they ship, as the interface
# library keyrake_hardening: a position-independent executable, relocations
# read-only and bound at start-up (full RELRO), stack canaries, stack clash
# probes, control-flow protection, and glibc's checked string and I/O calls
# (_FORTIFY_SOURCE) when optimising. Each flag only where the toolchain takes
# it. MSVC's defaults already cover the like (/GS, /DYNAMICBASE, /NXCOMPAT);
# under the sanitizers, which check more, and whose reports the checked calls
# would cut short, it stays off too.
include(CheckCXXCompilerFlag)
include(CheckCXXSourceCompiles)
include(CheckLinkerFlag)
include(CheckPIESupported)

option(KEYRAKE_HARDENING
       "Harden the tool: PIE, full RELRO, stack protector, _FORTIFY_SOURCE where supported" ON)

add_library(keyrake_hardening INTERFACE)

# Marks TARGETS position-independent when the toolchain can link a PIE.
function(keyrake_position_independent)
  if(KEYRAKE_HARDENING AND NOT MSVC AND NOT KEYRAKE_SANITIZE AND CMAKE_CXX_LINK_PIE_SUPPORTED)
    set_target_properties(${ARGN} PROPERTIES POSITION_INDEPENDENT_CODE ON)
  endif()
endfunction()

if(NOT KEYRAKE_HARDENING OR MSVC OR KEYRAKE_SANITIZE)
  return()
endif()

check_pie_supported(OUTPUT_VARIABLE keyrake_pie_output LANGUAGES CXX)

# Flags a packager already gives (dpkg-buildflags has some of them) are left
# to the packager.
foreach(flag -fstack-protector-strong -fstack-clash-protection -fcf-protection)
  string(MAKE_C_IDENTIFIER "KEYRAKE_CXX_HAS${flag}" result)
  check_cxx_compiler_flag(${flag} ${result})
  if(${result} AND NOT " ${CMAKE_CXX_FLAGS} " MATCHES " ${flag} ")
    target_compile_options(keyrake_hardening INTERFACE ${flag})
  endif()
endforeach()
# mingw-w64 keeps the canary's failure handler in libssp, which the driver
# links only when it sees the flag.
if(KEYRAKE_CXX_HAS_fstack_protector_strong)
  target_link_options(keyrake_hardening INTERFACE -fstack-protector-strong)
endif()

foreach(flag relro now)
  string(TOUPPER "KEYRAKE_LINKER_HAS_Z_${flag}" result)
  check_linker_flag(CXX "LINKER:-z,${flag}" ${result})
  if(${result} AND NOT "${CMAKE_EXE_LINKER_FLAGS}" MATCHES "-z,${flag}( |,|$)")
    target_link_options(keyrake_hardening INTERFACE "LINKER:-z,${flag}")
  endif()
endforeach()

# _FORTIFY_SOURCE does nothing without optimisation (glibc warns), and a
# second definition, from a packager's CPPFLAGS or from a compiler that
# defines it itself, would clash: add it only to optimised configurations
# whose flags leave it alone.
set(CMAKE_REQUIRED_FLAGS -O2)
check_cxx_source_compiles([[
#ifdef _FORTIFY_SOURCE
#error _FORTIFY_SOURCE is already defined
#endif
int main() { return 0; }
]] KEYRAKE_FORTIFY_SOURCE_UNDEFINED)
unset(CMAKE_REQUIRED_FLAGS)
if(NOT KEYRAKE_FORTIFY_SOURCE_UNDEFINED)
  return()
endif()
# True when CONFIG's flags optimise (the last -O is not -O0) and leave
# _FORTIFY_SOURCE alone.
function(keyrake_wants_fortify config result)
  string(TOUPPER "${config}" upper)
  set(flags " ${CMAKE_CXX_FLAGS} ${CMAKE_CXX_FLAGS_${upper}} ")
  string(REGEX MATCHALL " -O[^ ]*" levels "${flags}")
  list(LENGTH levels count)
  set(wants FALSE)
  if(count GREATER 0 AND NOT flags MATCHES "_FORTIFY_SOURCE")
    list(GET levels -1 level)
    if(NOT level STREQUAL " -O0")
      set(wants TRUE)
    endif()
  endif()
  set(${result} ${wants} PARENT_SCOPE)
endfunction()

get_property(keyrake_multi_config GLOBAL PROPERTY GENERATOR_IS_MULTI_CONFIG)
if(keyrake_multi_config)
  set(keyrake_fortified_configs "")
  foreach(config IN LISTS CMAKE_CONFIGURATION_TYPES)
    keyrake_wants_fortify("${config}" wants)
    if(wants)
      list(APPEND keyrake_fortified_configs "${config}")
    endif()
  endforeach()
  if(keyrake_fortified_configs)
    list(JOIN keyrake_fortified_configs "," keyrake_fortified_configs)
    target_compile_definitions(keyrake_hardening INTERFACE
      $<$<CONFIG:${keyrake_fortified_configs}>:_FORTIFY_SOURCE=2>)
  endif()
else()
  keyrake_wants_fortify("${CMAKE_BUILD_TYPE}" wants)
  if(wants)
    target_compile_definitions(keyrake_hardening INTERFACE _FORTIFY_SOURCE=2)
  endif()
endif()
