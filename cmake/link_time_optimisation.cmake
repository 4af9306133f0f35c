# Link-time optimisation of the tool in optimised builds (Release,
# RelWithDebInfo, MinSizeRel), where the toolchain can do it: the walk, the
# report and the conversions, in separate files, are then inlined into one
# another. Not under the sanitizers or the fuzzer, which want the code as
# written; not in a build type that names none of those (a packager's
# "None" has its own flags).
option(KEYRAKE_LTO "Optimise the tool across its source files at link time" ON)

set(keyrake_lto FALSE)
if(KEYRAKE_LTO AND NOT KEYRAKE_SANITIZE AND NOT KEYRAKE_FUZZ)
  include(CheckIPOSupported)
  check_ipo_supported(RESULT keyrake_lto OUTPUT keyrake_lto_output LANGUAGES CXX)
  if(NOT keyrake_lto)
    message(STATUS "No link-time optimisation with this toolchain")
  endif()
endif()

# Every target made after this, so that whatever links the tool's libraries
# (the tests, the benchmarks) links their objects as the tool does: Clang's
# are bitcode that only a link-time-optimising link reads.
if(keyrake_lto)
  foreach(config RELEASE RELWITHDEBINFO MINSIZEREL)
    set(CMAKE_INTERPROCEDURAL_OPTIMIZATION_${config} ON)
  endforeach()
endif()
