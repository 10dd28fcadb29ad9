# Adding a test program and adding a benchmark program: every folder under Tests/ and Benchmarks/ uses these.
#
#   tovrel_add_test(<name> [JUCE] SOURCES <file>... [LIBS <target>...] [DEFINITIONS <name=value>...]
#                   [LABELS <label>...] [TIMEOUT <seconds>])
#
# A GoogleTest program that ctest runs. With JUCE it is one of the plug-in's tests: its main starts JUCE's
# message machinery, and it links tovrel_juce_test_support (the plug-in's code, the host kit and the shared
# rigs); it is left out of a libraries-only build (so set what it needs through these arguments, not on the
# target afterwards). Without JUCE it links GoogleTest's own main only.
#
#   tovrel_add_benchmark(<name> [JUCE] SOURCES <file>... [LIBS <target>...] [DEFINITIONS <name=value>...])
#
# A Google Benchmark program with the shared main (with JUCE: started around the run, and the plug-in's code
# linked; left out of a libraries-only build). ctest runs each of its benchmarks once, as a smoke run
# labelled "bench": a benchmark that crashes or reports an error fails the tests.

function(tovrel_add_test name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "JUCE" "TIMEOUT" "SOURCES;LIBS;DEFINITIONS;LABELS")
    if(arg_JUCE AND NOT TARGET tovrel_core)
        return()
    endif()
    add_executable(${name} ${arg_SOURCES})
    if(arg_JUCE)
        target_link_libraries(${name} PRIVATE tovrel_juce_test_main tovrel_juce_test_support)
    else()
        target_link_libraries(${name} PRIVATE GTest::gtest_main)
    endif()
    target_link_libraries(${name} PRIVATE ${arg_LIBS} tovrel_warnings)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    add_test(NAME ${name} COMMAND ${name})
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    if(arg_TIMEOUT)
        set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
endfunction()

function(tovrel_add_benchmark name)
    cmake_parse_arguments(PARSE_ARGV 1 arg "JUCE" "" "SOURCES;LIBS;DEFINITIONS")
    if(arg_JUCE AND NOT TARGET tovrel_core)
        return()
    endif()
    add_executable(${name} ${arg_SOURCES})
    if(arg_JUCE)
        target_link_libraries(${name} PRIVATE tovrel_juce_bench_main)
    else()
        target_link_libraries(${name} PRIVATE tovrel_bench_main)
    endif()
    target_link_libraries(${name} PRIVATE ${arg_LIBS} tovrel_warnings)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    # One iteration of each benchmark: whether it runs, not how fast.
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
    set_tests_properties(${name} PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED")
endfunction()
