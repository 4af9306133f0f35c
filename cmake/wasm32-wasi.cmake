# Builds for the browser as WebAssembly (wasm32-wasi) with Debian's clang,
# wasi-libc, libc++/libc++abi for wasm32 and clang's wasm32 builtins, linked
# by wasm-ld (lld). The result is a WASI "reactor": a module of exported
# functions with no main, which the web page's worker instantiates.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR wasm32)
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_C_COMPILER_TARGET wasm32-wasi)
set(CMAKE_CXX_COMPILER_TARGET wasm32-wasi)
# The compiler checks link no program: a reactor has no main to link.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
# WASI has no exceptions: a failed allocation must be seen as a null
# pointer, which is all the run ever asks for.
set(CMAKE_CXX_FLAGS_INIT "-fno-exceptions")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-mexec-model=reactor")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
