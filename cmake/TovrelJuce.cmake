# JUCE, compiled once into one static library that the plug-in, the tests, the
# benchmarks and the tools all link. Every module option lives here so that all
# translation units see the same configuration.

find_package(JUCE 7.0.5 CONFIG REQUIRED)
find_package(PkgConfig REQUIRED)

# Debian's JUCE uses the system codecs but its CMake package does not link them.
pkg_check_modules(TOVREL_CODECS REQUIRED IMPORTED_TARGET flac vorbis vorbisenc vorbisfile ogg)
set(tovrel_image_libs juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
if(WIN32)
    # Cross build: the static libraries Tools/build-windows.sh makes. JUCE sets up its image target only on
    # Linux, and a static link needs the codecs in dependency order.
    set(CMAKE_FIND_LIBRARY_SUFFIXES .a)
    pkg_check_modules(TOVREL_WIN_IMAGES REQUIRED IMPORTED_TARGET
        flac vorbisfile vorbisenc vorbis ogg libpng libjpeg zlib)
    set_property(TARGET PkgConfig::TOVREL_CODECS PROPERTY INTERFACE_LINK_LIBRARIES PkgConfig::TOVREL_WIN_IMAGES)
    set(tovrel_image_libs PkgConfig::TOVREL_WIN_IMAGES)
endif()

add_library(tovrel_juce STATIC)

target_link_libraries(tovrel_juce
    PRIVATE
        juce::juce_audio_basics
        juce::juce_audio_devices
        juce::juce_audio_formats
        juce::juce_audio_processors
        juce::juce_audio_utils
        juce::juce_core
        juce::juce_cryptography
        juce::juce_data_structures
        juce::juce_dsp
        juce::juce_events
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_gui_extra
        juce::juce_opengl
    PUBLIC
        juce::juce_recommended_config_flags
        PkgConfig::TOVREL_CODECS
        ${tovrel_image_libs}
        Threads::Threads)

target_compile_definitions(tovrel_juce
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_VST3_CAN_REPLACE_VST2=0
        JUCE_VST3_EMULATE_MIDI_CC_WITH_PARAMETERS=1
        # The test host and tools load the built module through JUCE's VST3 hosting.
        JUCE_PLUGINHOST_VST3=1
        JUCE_MODAL_LOOPS_PERMITTED=1
        JUCE_STRICT_REFCOUNTEDPOINTER=1
        JUCE_SILENCE_XCODE_15_LINKER_WARNING=1
    INTERFACE
        $<TARGET_PROPERTY:tovrel_juce,COMPILE_DEFINITIONS>)

if(WIN32)
    # The codec libraries are linked statically.
    target_compile_definitions(tovrel_juce PUBLIC FLAC__NO_DLL)
endif()

target_include_directories(tovrel_juce
    INTERFACE
        $<TARGET_PROPERTY:tovrel_juce,INCLUDE_DIRECTORIES>)

set_target_properties(tovrel_juce PROPERTIES
    POSITION_INDEPENDENT_CODE TRUE
    VISIBILITY_INLINES_HIDDEN TRUE
    C_VISIBILITY_PRESET hidden
    CXX_VISIBILITY_PRESET hidden)

# JUCE's own sources are not ours to warn about.
target_compile_options(tovrel_juce PRIVATE -w)

