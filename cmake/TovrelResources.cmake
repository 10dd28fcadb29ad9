# The editor's embedded files (icons, typefaces and the user documents) as namespace BinaryData, in this order.

set(tovrel_resources
    IconDarkMode.svg
    IconHelp.svg
    IconLightMode.svg
    IconAdd.svg
    IconDetect.svg
    IconFit.svg
    IconLinkEnabled.svg
    IconLofi.svg
    IconLoop.svg
    IconLoopStart.svg
    IconMono.svg
    IconPlay.svg
    IconRecordSettings.svg
    IconSpeed.svg
    IconLogo.svg
    IconPreFX.svg
    Logo.svg
    IconHideFX.svg
    IconShowFX.svg
    IconDrag.svg
    IconPin.svg
    InriaSans-Bold.ttf
    InriaSans-Regular.ttf
    Inter-Bold.ttf
    Inter-Regular.ttf
    FEATURES.md
    LICENSE
    README.md)
list(TRANSFORM tovrel_resources PREPEND "${CMAKE_SOURCE_DIR}/Resources/")

juce_add_binary_data(tovrel_binary_data
    NAMESPACE BinaryData
    HEADER_NAME BinaryData.h
    SOURCES ${tovrel_resources})

# The generator's rule only watches its list of files: it runs again when a file itself changes too. Its
# name lookups are then made exact (see the script).
set(tovrel_binary_data_lookup "${CMAKE_CURRENT_BINARY_DIR}/juce_binarydata_tovrel_binary_data/JuceLibraryCode/BinaryData1.cpp")
add_custom_command(
    OUTPUT "${tovrel_binary_data_lookup}"
    APPEND
    COMMAND "${CMAKE_COMMAND}" "-DFILE=${tovrel_binary_data_lookup}" -P "${CMAKE_SOURCE_DIR}/cmake/BinaryDataLookup.cmake"
    DEPENDS ${tovrel_resources} "${CMAKE_SOURCE_DIR}/cmake/BinaryDataLookup.cmake")

# The module is a shared object: everything linked into it must be position independent.
set_target_properties(tovrel_binary_data PROPERTIES POSITION_INDEPENDENT_CODE ON)
