// The embedded files: their order, their bytes, and looking them up by name.

#include <BinaryData.h>
#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include <array>
#include <cstring>

namespace
{
struct Resource
{
    const char* symbol;
    const char* file;
    const char* data;
    int size;
};

// Stringises the symbol for the expected name and pastes Size onto it to reach the generated size
// constant. Each entry names its symbol once, and a symbol the generated header lacks fails to
// compile.
#define TOVREL_RESOURCE(symbol, file)                                                                        \
    {                                                                                                        \
#symbol, file, BinaryData::symbol, BinaryData::symbol##Size                                          \
    }

// This order is the order the first test expects in namedResourceList and originalFilenames. The
// count of 28 must equal namedResourceListSize.
const std::array<Resource, 28> resources{{
    TOVREL_RESOURCE(IconDarkMode_svg, "IconDarkMode.svg"),
    TOVREL_RESOURCE(IconHelp_svg, "IconHelp.svg"),
    TOVREL_RESOURCE(IconLightMode_svg, "IconLightMode.svg"),
    TOVREL_RESOURCE(IconAdd_svg, "IconAdd.svg"),
    TOVREL_RESOURCE(IconDetect_svg, "IconDetect.svg"),
    TOVREL_RESOURCE(IconFit_svg, "IconFit.svg"),
    TOVREL_RESOURCE(IconLinkEnabled_svg, "IconLinkEnabled.svg"),
    TOVREL_RESOURCE(IconLofi_svg, "IconLofi.svg"),
    TOVREL_RESOURCE(IconLoop_svg, "IconLoop.svg"),
    TOVREL_RESOURCE(IconLoopStart_svg, "IconLoopStart.svg"),
    TOVREL_RESOURCE(IconMono_svg, "IconMono.svg"),
    TOVREL_RESOURCE(IconPlay_svg, "IconPlay.svg"),
    TOVREL_RESOURCE(IconRecordSettings_svg, "IconRecordSettings.svg"),
    TOVREL_RESOURCE(IconSpeed_svg, "IconSpeed.svg"),
    TOVREL_RESOURCE(IconLogo_svg, "IconLogo.svg"),
    TOVREL_RESOURCE(IconPreFX_svg, "IconPreFX.svg"),
    TOVREL_RESOURCE(Logo_svg, "Logo.svg"),
    TOVREL_RESOURCE(IconHideFX_svg, "IconHideFX.svg"),
    TOVREL_RESOURCE(IconShowFX_svg, "IconShowFX.svg"),
    TOVREL_RESOURCE(IconDrag_svg, "IconDrag.svg"),
    TOVREL_RESOURCE(IconPin_svg, "IconPin.svg"),
    TOVREL_RESOURCE(InriaSansBold_ttf, "InriaSans-Bold.ttf"),
    TOVREL_RESOURCE(InriaSansRegular_ttf, "InriaSans-Regular.ttf"),
    TOVREL_RESOURCE(InterBold_ttf, "Inter-Bold.ttf"),
    TOVREL_RESOURCE(InterRegular_ttf, "Inter-Regular.ttf"),
    TOVREL_RESOURCE(FEATURES_md, "FEATURES.md"),
    TOVREL_RESOURCE(LICENSE, "LICENSE"),
    TOVREL_RESOURCE(README_md, "README.md"),
}};

#undef TOVREL_RESOURCE

// The generated lookup's hash of a name.
juce::uint32 nameHash(const char* name)
{
    // Unsigned arithmetic wraps modulo 2^32, so long names cannot overflow. For "ab" the hash is
    // 31 × 97 + 98 = 3105.
    juce::uint32 hash = 0;
    while (*name != 0)
        hash = 31 * hash + static_cast<juce::uint32>(*name++);
    return hash;
}
} // namespace

TEST(Resources, ListsEveryFileUnderItsSymbolInOrder)
{
    // ASSERT rather than EXPECT: with a different count, the indexed loop below could read past
    // the end of the generated arrays.
    ASSERT_EQ(BinaryData::namedResourceListSize, static_cast<int>(resources.size()));

    for (size_t i = 0; i < resources.size(); ++i)
    {
        // Streaming i names the failing index, so a swapped pair shows where the order differs.
        EXPECT_STREQ(BinaryData::namedResourceList[i], resources[i].symbol) << i;
        EXPECT_STREQ(BinaryData::originalFilenames[i], resources[i].file) << i;
    }
}

TEST(Resources, EachIsItsFileByteForByte)
{
    // Each resource is compared with the file of the same name in the folder named by
    // TOVREL_RESOURCES_DIR.
    const juce::File folder(TOVREL_RESOURCES_DIR);

    for (const auto& resource : resources)
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE(folder.getChildFile(resource.file).loadFileAsData(bytes)) << resource.file;
        // The size is asserted before memcmp, so the comparison never reads past the end of either
        // buffer.
        ASSERT_EQ(resource.size, static_cast<int>(bytes.getSize())) << resource.file;
        EXPECT_EQ(std::memcmp(resource.data, bytes.getData(), bytes.getSize()), 0) << resource.file;
    }
}

TEST(Resources, LookupByNameFindsEachResource)
{
    for (const auto& resource : resources)
    {
        // size starts at -1, so a lookup that leaves it untouched fails the size check below.
        int size = -1;
        // The lookup must return the generated array's own address, not some other buffer with
        // equal bytes.
        EXPECT_EQ(BinaryData::getNamedResource(resource.symbol, size), resource.data) << resource.symbol;
        EXPECT_EQ(size, resource.size) << resource.symbol;
        EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename(resource.symbol), resource.file);
    }

    int size = -1;
    // Literal names as well as the macro-built table, so the lookup is also checked against names
    // typed by hand.
    EXPECT_EQ(BinaryData::getNamedResource("IconAdd_svg", size), BinaryData::IconAdd_svg);
    EXPECT_EQ(size, BinaryData::IconAdd_svgSize);
    EXPECT_STREQ(BinaryData::getNamedResourceOriginalFilename("InterBold_ttf"), "Inter-Bold.ttf");
}

TEST(Resources, LookupOfANameNoResourceHasFindsNothing)
{
    // "IconBEd_svg" hashes like "IconAdd_svg" ('A' + 1, 'd' - 31): the name itself must decide.
    ASSERT_EQ(nameHash("IconBEd_svg"), nameHash("IconAdd_svg"));

    // Each miss sits close to a real name: empty, no suffix, wrong case, a trailing space, the
    // original file name instead of the symbol, a colliding hash, and null.
    const char* const misses[] = {
        "",     "IconAdd", "iconadd_svg", "IconAdd_svg ", "IconAdd.svg", "Inter-Bold.ttf", "IconBEd_svg",
        nullptr};

    for (const auto* name : misses)
    {
        // The null entry cannot be streamed as a juce::String built from it, so failure messages
        // label it "(null)".
        const auto shown = name != nullptr ? juce::String(name) : juce::String("(null)");
        int size = -1;
        EXPECT_EQ(BinaryData::getNamedResource(name, size), nullptr) << shown;
        // A miss must also write 0 over the -1 that size starts with.
        EXPECT_EQ(size, 0) << shown;
        EXPECT_EQ(BinaryData::getNamedResourceOriginalFilename(name), nullptr) << shown;
    }
}
