/*
 * Lists each SVG icon held in BinaryData together with the size of the view box it is drawn on.
 * The contact sheet tests use these sizes to lay the icons out and scale them.
 */
#pragma once

#include <BinaryData.h>

#include <array>

// The embedded icons with the view box each is drawn on.
struct EmbeddedIcon
{
    const char* name;
    const char* svg;
    // The width and height are in view-box units. Scaling by them gives the drawn size, and the
    // width-to-height ratio separates labels from icons.
    float width;
    float height;
};

// The size 21 is fixed in the type. Listing fewer entries leaves trailing ones with null pointers
// and zero sizes, and listing more does not compile.
inline const std::array<EmbeddedIcon, 21> embeddedIcons{{
    {"IconAdd", BinaryData::IconAdd_svg, 39, 41},
    {"IconDarkMode", BinaryData::IconDarkMode_svg, 47, 46},
    {"IconDetect", BinaryData::IconDetect_svg, 49, 47},
    {"IconDrag", BinaryData::IconDrag_svg, 47, 32},
    {"IconFit", BinaryData::IconFit_svg, 32, 33},
    {"IconHelp", BinaryData::IconHelp_svg, 43, 44},
    {"IconHideFX", BinaryData::IconHideFX_svg, 225, 29},
    {"IconShowFX", BinaryData::IconShowFX_svg, 225, 29},
    {"IconLightMode", BinaryData::IconLightMode_svg, 43, 44},
    {"IconLinkEnabled", BinaryData::IconLinkEnabled_svg, 40, 39},
    {"IconLofi", BinaryData::IconLofi_svg, 67, 64},
    {"IconLogo", BinaryData::IconLogo_svg, 27, 32},
    {"IconLoopStart", BinaryData::IconLoopStart_svg, 35, 58},
    {"IconLoop", BinaryData::IconLoop_svg, 86, 64},
    {"IconMono", BinaryData::IconMono_svg, 64, 18},
    {"IconPin", BinaryData::IconPin_svg, 34, 35},
    {"IconPlay", BinaryData::IconPlay_svg, 31, 35},
    {"IconPreFX", BinaryData::IconPreFX_svg, 74, 17},
    {"IconRecordSettings", BinaryData::IconRecordSettings_svg, 17, 24},
    {"IconSpeed", BinaryData::IconSpeed_svg, 42, 19},
    {"Logo", BinaryData::Logo_svg, 340, 32},
}};
