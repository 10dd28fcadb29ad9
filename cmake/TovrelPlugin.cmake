# The plug-in's own code as a static library (tests and tools link it too), and the VST3 module.

file(GLOB_RECURSE tovrel_core_sources CONFIGURE_DEPENDS
    "${CMAKE_SOURCE_DIR}/Source/*.cpp"
    "${CMAKE_SOURCE_DIR}/Source/*.h")
list(FILTER tovrel_core_sources EXCLUDE REGEX "/Source/Vst3(PluginFactory|BlockSplitter)\\.(cpp|h)$")

add_library(tovrel_core STATIC ${tovrel_core_sources})
target_include_directories(tovrel_core PUBLIC "${CMAKE_SOURCE_DIR}/Source")
target_compile_definitions(tovrel_core PRIVATE TOVREL_VERSION_STRING="${PROJECT_VERSION}")
target_link_libraries(tovrel_core PUBLIC tovrel_juce tovrel_binary_data PRIVATE tovrel_warnings)
foreach(lib IN ITEMS grainstretch fxcore pitchtrack umbra)
    if(TARGET ${lib})
        target_link_libraries(tovrel_core PUBLIC ${lib})
    endif()
endforeach()
set_target_properties(tovrel_core PROPERTIES
    VISIBILITY_INLINES_HIDDEN TRUE
    CXX_VISIBILITY_PRESET hidden)
tovrel_compile_in_batches(tovrel_core)
# It reads the X display through JUCE's X11 layer, whose headers bring Xlib's macros (None, True, Status):
# compiled alone, so that they reach no other file.
set_source_files_properties("${CMAKE_SOURCE_DIR}/Source/WindowManager.cpp" PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)

juce_add_plugin(Tovrel
    PRODUCT_NAME "Tovrel"
    COMPANY_NAME "Vorlenti"
    COMPANY_WEBSITE "https://vorlenti.invalid"
    COMPANY_EMAIL "contact@vorlenti.invalid"
    VERSION "1.02"
    PLUGIN_MANUFACTURER_CODE Manu
    PLUGIN_CODE Vtq7
    FORMATS VST3
    IS_SYNTH TRUE
    NEEDS_MIDI_INPUT TRUE
    NEEDS_MIDI_OUTPUT FALSE
    IS_MIDI_EFFECT FALSE
    EDITOR_WANTS_KEYBOARD_FOCUS FALSE
    VST3_CATEGORIES Instrument Sampler
    COPY_PLUGIN_AFTER_BUILD FALSE)

target_link_libraries(Tovrel PRIVATE tovrel_core)

# The module exports our factory, which wraps JUCE's: JUCE's entry point is compiled under another name.
target_sources(Tovrel_VST3 PRIVATE "${CMAKE_SOURCE_DIR}/Source/Vst3PluginFactory.cpp"
                                   "${CMAKE_SOURCE_DIR}/Source/Vst3BlockSplitter.cpp")
target_compile_definitions(Tovrel_VST3 PRIVATE GetPluginFactory=juceGetPluginFactory)

set(TOVREL_VST3_PATH "$<GENEX_EVAL:$<TARGET_PROPERTY:Tovrel_VST3,JUCE_PLUGIN_ARTEFACT_FILE>>")

# The module exports the three VST3 entry points and nothing else.
# (A Windows DLL exports what its code marks for export: those three, and JUCE's renamed factory.)
if(NOT WIN32)
    target_link_options(Tovrel_VST3 PRIVATE "-Wl,--version-script=${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
    set_property(TARGET Tovrel_VST3 APPEND PROPERTY LINK_DEPENDS "${CMAKE_SOURCE_DIR}/cmake/vst3-exports.map")
endif()

if(TOVREL_SANITIZE OR TOVREL_TSAN)
    # The sanitizer runtime lives in the host program that loads the module, not in the module.
    get_target_property(tovrel_module_link_options Tovrel_VST3 LINK_OPTIONS)
    list(REMOVE_ITEM tovrel_module_link_options "-Wl,--no-undefined")
    set_target_properties(Tovrel_VST3 PROPERTIES LINK_OPTIONS "${tovrel_module_link_options}")
endif()
