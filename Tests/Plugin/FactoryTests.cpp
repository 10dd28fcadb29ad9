// The module as a VST3 host finds it: entry points, factory, class list and compatibility answer.

#include "CompatibilityJson.h"
#include "TestSupport.h"

namespace
{
// A read error fails the calling test, but the info is still returned so that the remaining checks
// also report.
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
    // Asserting the count stops the test before the loop below can index past the class list.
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
    // Classes are compared by position, so their order is part of what is checked; SCOPED_TRACE
    // tags each failure with its index.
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

namespace
{
// A class ID is a 32-character hex string; isString is checked as well, so a value that only
// converts to such text is refused.
bool isClassId(const juce::var& value)
{
    const auto text = value.toString();
    return value.isString() && text.length() == 32 && text.containsOnly("0123456789ABCDEFabcdef");
}

/** What hosts' module-info readers accept: an array of {"New": ID, "Old": [ID, ...]} entries, each "Old"
    naming at least one class. Empty when the text has that shape, else what is wrong. */
juce::String compatibilityShapeProblem(const juce::String& text)
{
    juce::var json;
    // A parse failure or a top level that is not an array is reported before any entry is read.
    if (juce::JSON::parse(text, json).failed() || !json.isArray())
        return "not a JSON array: " + text;
    // Returns at the first entry that breaks the shape; an empty array has no entries and passes.
    for (const auto& entry : *json.getArray())
    {
        if (!entry.isObject() || !isClassId(entry["New"]))
            return "an entry without a \"New\" class ID: " + text;
        // getArray gives null when "Old" is missing or is not an array, and that case is reported
        // the same way as an empty list.
        const auto* old = entry["Old"].getArray();
        if (old == nullptr || old->isEmpty())
            return "an entry whose \"Old\" list names no class: " + text;
        for (const auto& id : *old)
            if (!isClassId(id))
                return "an \"Old\" entry that is not a class ID: " + text;
    }
    // The empty string is the success value that the tests compare against.
    return {};
}
} // namespace

TEST(Factory, CompatibilityClassReplacesNothing)
{
    // The built module replaces no class, so its answer must pass the shape check and be an empty
    // array rather than an entry with an empty Old list.
    const auto info = readBuiltFactory();
    const auto text = juce::String(info.compatibilityJson);
    EXPECT_EQ(compatibilityShapeProblem(text), "");
    const auto json = juce::JSON::parse(text);
    ASSERT_TRUE(json.isArray()) << text;
    EXPECT_EQ(json.size(), 0) << text;
}

TEST(Factory, CompatibilityAnswerNamesWhatAClassReplaces)
{
    const juce::String component = "ABCDEF019182FAEB4D616E7556747137";
    // The cases cover replacing nothing, one class and two classes; replacing nothing must give an
    // empty array, not an entry.
    const juce::StringArray cases[] = {
        {},
        {"0123456789ABCDEF0123456789ABCDEF"},
        {"0123456789ABCDEF0123456789ABCDEF", "FEDCBA9876543210FEDCBA9876543210"},
    };
    for (const auto& replaced : cases)
    {
        const auto text = makeCompatibilityJson(component, replaced);
        SCOPED_TRACE(text);
        EXPECT_EQ(compatibilityShapeProblem(text), "");
        const auto json = juce::JSON::parse(text);
        // Zero entries when nothing is replaced, otherwise exactly one entry for the component.
        ASSERT_EQ(json.size(), replaced.isEmpty() ? 0 : 1);
        if (replaced.isEmpty())
            continue;
        EXPECT_EQ(json[0]["New"].toString(), component);
        ASSERT_EQ(json[0]["Old"].size(), replaced.size());
        // The Old IDs must come out in the order given and match character for character.
        for (int i = 0; i < replaced.size(); ++i)
            EXPECT_EQ(json[0]["Old"][i].toString(), replaced[i]);
    }
}

TEST(Factory, CompatibilityShapeCheckRefusesAnEmptyOldList)
{
    // The answer the module gave before: an entry that replaces nothing, which hosts' readers reject.
    EXPECT_NE(compatibilityShapeProblem("[{\"New\": \"ABCDEF019182FAEB4D616E7556747137\", \"Old\": []}]"),
              "");
}
