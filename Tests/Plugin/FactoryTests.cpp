// The module as a VST3 host finds it: entry points, factory, class list and compatibility answer.

#include "TestSupport.h"

namespace
{
hostkit::FactoryInfo readBuiltFactory()
{
    juce::String error;
    auto info = hostkit::readFactory(testsupport::builtModule(), error);
    EXPECT_TRUE(error.isEmpty()) << error;
    return info;
}
} // namespace

TEST(Factory, ExportsTheLinuxEntryPoints)
{
    const auto info = readBuiltFactory();
    EXPECT_TRUE(info.hasModuleEntry);
    EXPECT_TRUE(info.hasModuleExit);
}

TEST(Factory, ListsComponentControllerAndCompatibilityClassInOrder)
{
    const auto info = readBuiltFactory();
    EXPECT_EQ(info.vendor, "Vorlenti");
    ASSERT_EQ(info.classes.size(), 3u);

    struct Expected
    {
        const char* classId;
        const char* category;
        const char* subCategories;
    };
    // 0xABCDEF01, a fixed word per class, then "Manu" and "Vtq7".
    const Expected expected[] = {
        {"ABCDEF019182FAEB4D616E7556747137", "Audio Module Class", "Instrument|Sampler"},
        {"ABCDEF011234ABCD4D616E7556747137", "Component Controller Class", "Instrument|Sampler"},
        {"ABCDEF01C0DEF00D4D616E7556747137", "Plugin Compatibility Class", ""},
    };
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(info.classes[i].classId, expected[i].classId);
        EXPECT_EQ(info.classes[i].category, expected[i].category);
        EXPECT_EQ(info.classes[i].subCategories, expected[i].subCategories);
        EXPECT_EQ(info.classes[i].name, "Tovrel");
        EXPECT_EQ(info.classes[i].vendor, "Vorlenti");
        EXPECT_EQ(info.classes[i].version, "1.02");
        EXPECT_EQ(info.classes[i].sdkVersion, "VST 3.7.2");
    }
}

TEST(Factory, CompatibilityClassReplacesNothing)
{
    const auto info = readBuiltFactory();
    const auto json = juce::JSON::parse(juce::String(info.compatibilityJson));
    ASSERT_TRUE(json.isArray());
    ASSERT_EQ(json.size(), 1);
    EXPECT_EQ(json[0]["New"].toString(), "ABCDEF019182FAEB4D616E7556747137");
    ASSERT_TRUE(json[0]["Old"].isArray());
    EXPECT_EQ(json[0]["Old"].size(), 0);
}
