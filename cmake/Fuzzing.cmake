# Fuzz targets: libFuzzer entry points (LLVMFuzzerTestOneInput) for the parsers of untrusted
# bytes. One way of building them, wherever they live:
#
#   orvx_fuzz_target(NAME SOURCES file.cpp... LIBS lib... [CORPUS dir])
#
# With ORVX_FUZZ=ON (clang only; scripts/fuzz.sh makes such a build) the whole build is
# instrumented for coverage, AddressSanitizer and UBSan, and each target becomes the libFuzzer
# program fuzz_NAME. In the normal build each target with a CORPUS becomes fuzz_NAME_corpus, which
# runs the committed inputs (seeds and the cases of earlier findings) once, as the test
# fuzz_NAME_corpus: the findings stay fixed in every build, sanitizer builds included.
option(ORVX_FUZZ "Build the fuzz targets with libFuzzer (clang only)" OFF)

if(ORVX_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "ORVX_FUZZ needs clang (-DCMAKE_CXX_COMPILER=clang++)")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer
                      -fno-sanitize-recover=all)
  add_link_options(-fsanitize=address,undefined)
endif()

function(orvx_fuzz_target name)
  cmake_parse_arguments(F "" "CORPUS" "SOURCES;LIBS" ${ARGN})
  if(ORVX_FUZZ)
    add_executable(fuzz_${name} ${F_SOURCES})
    target_link_libraries(fuzz_${name} PRIVATE ${F_LIBS})
    target_link_options(fuzz_${name} PRIVATE -fsanitize=fuzzer)
  elseif(ORVX_BUILD_TESTS AND F_CORPUS)
    add_executable(fuzz_${name}_corpus ${F_SOURCES} ${PROJECT_SOURCE_DIR}/tests/fuzz/corpus_replay.cpp)
    target_link_libraries(fuzz_${name}_corpus PRIVATE ${F_LIBS})
    add_test(NAME fuzz_${name}_corpus COMMAND fuzz_${name}_corpus ${F_CORPUS})
    set_tests_properties(fuzz_${name}_corpus PROPERTIES LABELS unit TIMEOUT 120)
  endif()
endfunction()
