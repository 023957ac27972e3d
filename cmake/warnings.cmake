# One place for the compiler flags every target of ours gets.
function(quillbay_strict target)
  if(MSVC)
    target_compile_options(${target} PRIVATE /W4 /utf-8)
    if(QUILLBAY_WERROR)
      target_compile_options(${target} PRIVATE /WX)
    endif()
  else()
    target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic -Wshadow -Wconversion
                                             -Wno-sign-conversion)
    if(QUILLBAY_WERROR)
      target_compile_options(${target} PRIVATE -Werror)
    endif()
    # GCC's flow analysis reports std::optional members as maybe-uninitialized
    # once sanitizers and -O2 meet; the reports are false and drown real ones.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
    endif()
  endif()
endfunction()
