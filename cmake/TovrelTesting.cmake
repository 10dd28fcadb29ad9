# Adding a test program and adding a benchmark program: every folder under Tests/ and Benchmarks/ uses these.
#
#   tovrel_add_test(<name> [JUCE] [X_DISPLAY] SOURCES <file>... [LIBS <target>...] [DEFINITIONS <name=value>...]
#                   [LABELS <label>...] [TIMEOUT <seconds>])
#
# A GoogleTest program that ctest runs. With JUCE it is one of the plug-in's tests: its main starts JUCE's
# message machinery, and it links tovrel_juce_test_support (the plug-in's code, the host kit and the shared
# rigs); it is left out of a libraries-only build (so set what it needs through these arguments, not on the
# target afterwards). Without JUCE it links GoogleTest's own main only. With X_DISPLAY it runs on a virtual
# X display of its own (xvfb-run), for what needs real windows: keyboard focus, the mouse over a component.
#
#   tovrel_add_benchmark(<name> [JUCE] SOURCES <file>... [LIBS <target>...] [DEFINITIONS <name=value>...])
#
# A Google Benchmark program with the shared main (with JUCE: started around the run, and the plug-in's code
# linked; left out of a libraries-only build). ctest runs each of its benchmarks once, as a smoke run
# labelled "bench": a benchmark that crashes or reports an error fails the tests.

# Programs that do not run on a virtual display of their own must not reach a display that merely happens to
# be running: with DISPLAY unset JUCE falls back to display :0, and ends the process when that server goes
# away, as another program's virtual display does when that program finishes. They get a display name that no
# server answers, as on a machine without one.
set(TOVREL_NO_DISPLAY "DISPLAY=unix:59535")

# What both share: the program from its sources, with the main of its kind, its libraries and definitions.
# Makes nothing where the program needs JUCE and the build has none.
function(tovrel_add_program name juce_main plain_main)
    cmake_parse_arguments(PARSE_ARGV 3 arg "JUCE;X_DISPLAY" "TIMEOUT" "SOURCES;LIBS;DEFINITIONS;LABELS")
    if(arg_JUCE AND NOT TARGET tovrel_core)
        return()
    endif()
    add_executable(${name} ${arg_SOURCES})
    if(arg_JUCE)
        target_link_libraries(${name} PRIVATE ${juce_main})
    else()
        target_link_libraries(${name} PRIVATE ${plain_main})
    endif()
    target_link_libraries(${name} PRIVATE ${arg_LIBS} tovrel_warnings)
    target_compile_definitions(${name} PRIVATE ${arg_DEFINITIONS})
    tovrel_compile_in_batches(${name})
endfunction()

function(tovrel_add_test name)
    tovrel_add_program(${name} "tovrel_juce_test_main;tovrel_juce_test_support" GTest::gtest_main ${ARGN})
    if(NOT TARGET ${name})
        return()
    endif()
    cmake_parse_arguments(PARSE_ARGV 1 arg "JUCE;X_DISPLAY" "TIMEOUT" "SOURCES;LIBS;DEFINITIONS;LABELS")
    if(arg_X_DISPLAY)
        add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 1920x1080x24" $<TARGET_FILE:${name}>)
    else()
        add_test(NAME ${name} COMMAND ${name})
        set_tests_properties(${name} PROPERTIES ENVIRONMENT "${TOVREL_NO_DISPLAY}")
    endif()
    set_tests_properties(${name} PROPERTIES LABELS "${arg_LABELS}")
    if(arg_TIMEOUT)
        if(TOVREL_TSAN)
            # ThreadSanitizer runs a program several times slower, and more so on a busy machine.
            math(EXPR arg_TIMEOUT "${arg_TIMEOUT} * 4")
        endif()
        set_tests_properties(${name} PROPERTIES TIMEOUT ${arg_TIMEOUT})
    endif()
endfunction()

function(tovrel_add_benchmark name)
    tovrel_add_program(${name} tovrel_juce_bench_main tovrel_bench_main ${ARGN})
    if(NOT TARGET ${name})
        return()
    endif()
    # One iteration of each benchmark: whether it runs, not how fast.
    add_test(NAME ${name} COMMAND ${name} --benchmark_min_time=0)
    set_tests_properties(${name} PROPERTIES LABELS bench FAIL_REGULAR_EXPRESSION "ERROR OCCURRED"
                                             ENVIRONMENT "${TOVREL_NO_DISPLAY}")
endfunction()
